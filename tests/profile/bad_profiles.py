#!/usr/bin/env python3
"""Profiles a server team could get wrong: each must stop the configure step with a message that
names the member at fault, and the good ones must pass. Runs the check the configure step runs
(cmake/profile.cmake) on each profile in a temporary file.

    bad_profiles.py CMAKE PROFILE_CMAKE
"""
import json
import os
import subprocess
import sys
import tempfile

cmake, checker = sys.argv[1:3]

# A public key made with `minisign -G` and a mirror.
KEY = 'RWSTF2TPmkIHe5K2mgGRSFMJL4kZuVxmw4uS2hnIt2tIkgSaAIK+J9Ws'
URL = 'https://cdn.valdoro.example/client/'

# (what, profile text, words the message must hold; None for a profile that passes)
CASES = [
    ('the repository default', open(os.path.join(os.path.dirname(checker), '..', 'profile',
                                                 'valdoro.json'), encoding='utf-8').read(), None),
    ('an empty object', '{}', None),
    ('a host name without port', '{"address": "play.valdoro.example"}', None),
    ('every member', json.dumps({
        'name': 'Valdoro', 'address': '203.0.113.7:7010', 'status': False,
        'links': {'site': 'https://valdoro.example/', 'discord': 'https://discord.example/x?y=1',
                  'telegram': None},
        'news': [{'tag': 'Новое', 'title': 'Открытие «сезона»', 'link': 'https://valdoro.example/n/1'}],
    }, ensure_ascii=False), None),
    ('not JSON', '{"name": "Valdoro",}', ['not valid JSON']),
    ('an empty file', '', ['not valid JSON']),
    ('a comment', '{"name": "V" /* x */}', ['not valid JSON']),
    ('text after the object', '{"name": "V"} {"name": "W"}', ['not valid JSON']),
    ('a trailing comma in links', '{"links": {"site": null,}}', ['not valid JSON']),
    ('braces and slashes inside texts', '{"name": "V} {/x, ]"}', None),
    ('an array', '[]', ['JSON object']),
    ('a misspelt member', '{"adress": "1.2.3.4"}', ['"adress"']),
    ('a number for a name', '{"name": 5}', ['"name"', 'text']),
    ('an empty name', '{"name": ""}', ['"name"', 'empty']),
    ('a text for status', '{"status": "yes"}', ['"status"']),
    ('a number for an address', '{"address": 7777}', ['"address"']),
    ('an address with a blank', '{"address": "1.2.3.4 :7777"}', ['"address"']),
    ('an octet past 255', '{"address": "1.2.3.256"}', ['"address"', 'IPv4']),
    ('port 0', '{"address": "1.2.3.4:0"}', ['"address"', 'port']),
    ('a port past 65535', '{"address": "1.2.3.4:70000"}', ['"address"', 'port']),
    ('links as an array', '{"links": []}', ['"links"', 'object']),
    ('an unknown link', '{"links": {"twitch": null}}', ['"links.twitch"']),
    ('a plain http link', '{"links": {"discord": "http://discord.example/x"}}', ['"links.discord"', 'https']),
    ('a javascript link', '{"links": {"site": "javascript:alert(1)"}}', ['"links.site"', 'https']),
    ('a file link', '{"links": {"forum": "file:///etc/passwd"}}', ['"links.forum"', 'https']),
    ('a link with a blank', '{"links": {"vk": "https://vk.example/a b"}}', ['"links.vk"']),
    ('a link with a quote', '{"links": {"vk": "https://vk.example/\\"x"}}', ['"links.vk"']),
    ('a link without host', '{"links": {"youtube": "https:///x"}}', ['"links.youtube"']),
    ('a number for a link', '{"links": {"telegram": 1}}', ['"links.telegram"']),
    ('news as an object', '{"news": {}}', ['"news"', 'array']),
    ('three news', '{"news": [' + ','.join(['{"tag": "a", "title": "b"}'] * 3) + ']}', ['"news"', 'two']),
    ('a news entry that is a text', '{"news": ["Новое"]}', ['"news.0"', 'object']),
    ('a news entry without title', '{"news": [{"tag": "a"}]}', ['"news.0.title"', 'missing']),
    ('a tag with a line break', '{"news": [{"tag": "a\\nb", "title": "c"}]}', ['"news.0.tag"', 'control']),
    ('a title with an escape', '{"news": [{"tag": "a", "title": "\\u001b[31m"}]}', ['"news.0.title"', 'control']),
    ('a name with DEL', '{"name": "Val\\u007fdoro"}', ['"name"', 'control']),
    ('a news link over http', '{"news": [{"tag": "a", "title": "b", "link": "http://x.example"}]}', ['"news.0.link"']),
    ('an update source', json.dumps({'update': {
        'urls': ['https://cdn.valdoro.example/client/', 'https://mirror.example/v/',
                 'http://127.0.0.1:8080/', 'http://localhost/u/', 'http://[::1]:9/'],
        'publicKey': KEY}}), None),
    ('update as an array', json.dumps({'update': []}), ['"update"', 'object']),
    ('an update member misspelt', json.dumps({'update': {'urls': [URL], 'publicKey': KEY, 'key': 1}}),
     ['"update.key"']),
    ('update without urls', json.dumps({'update': {'publicKey': KEY}}), ['"update.urls"']),
    ('update urls as a text', json.dumps({'update': {'urls': URL, 'publicKey': KEY}}), ['"update.urls"']),
    ('no mirror', json.dumps({'update': {'urls': [], 'publicKey': KEY}}), ['"update.urls"', 'empty']),
    ('a mirror as a number', json.dumps({'update': {'urls': [URL, 1], 'publicKey': KEY}}),
     ['"update.urls.1"']),
    ('a plain http mirror', json.dumps({'update': {'urls': ['http://cdn.example/'], 'publicKey': KEY}}),
     ['"update.urls.0"', 'https']),
    ('an http mirror on a name that looks local', json.dumps({'update': {
        'urls': ['http://127.0.0.1.example.com/'], 'publicKey': KEY}}), ['"update.urls.0"']),
    ('an http mirror on a LAN address', json.dumps({'update': {
        'urls': ['http://192.168.1.2/'], 'publicKey': KEY}}), ['"update.urls.0"']),
    ('a mirror without the last slash', json.dumps({'update': {
        'urls': ['https://cdn.example/client'], 'publicKey': KEY}}), ['"update.urls.0"', 'end in /']),
    ('a mirror without host', json.dumps({'update': {'urls': ['https:///'], 'publicKey': KEY}}),
     ['"update.urls.0"']),
    ('a mirror with a query', json.dumps({'update': {'urls': ['https://cdn.example/?a=/'],
                                                     'publicKey': KEY}}), ['"update.urls.0"']),
    ('a mirror with a blank', json.dumps({'update': {'urls': ['https://cdn.example/a b/'],
                                                     'publicKey': KEY}}), ['"update.urls.0"']),
    ('a file mirror', json.dumps({'update': {'urls': ['file:///srv/'], 'publicKey': KEY}}),
     ['"update.urls.0"']),
    ('update without key', json.dumps({'update': {'urls': [URL]}}), ['"update.publicKey"', 'missing']),
    ('a key as a number', json.dumps({'update': {'urls': [URL], 'publicKey': 5}}), ['"update.publicKey"']),
    ('the whole key file', json.dumps({'update': {
        'urls': [URL], 'publicKey': 'untrusted comment: minisign public key 7B07429ACF641793\n' + KEY}}),
     ['"update.publicKey"']),
    ('a key a character short', json.dumps({'update': {'urls': [URL], 'publicKey': KEY[:-1]}}),
     ['"update.publicKey"', '56']),
    ('a secret key', json.dumps({'update': {'urls': [URL], 'publicKey': 'RWRTY0Iy' + KEY[8:] + 'AAAA'}}),
     ['"update.publicKey"']),
    ('a key that is not base64', json.dumps({'update': {'urls': [URL], 'publicKey': KEY[:-1] + '-'}}),
     ['"update.publicKey"']),
    ('the embedding delimiter', '{"name": ")embedded_text"}', ['embedded_text']),
]

failures = 0
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, 'profile.json')
    for what, text, words in CASES:
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        run = subprocess.run([cmake, f'-DPROFILE={path}', '-P', checker], capture_output=True,
                             text=True, timeout=60)
        # CMake wraps long messages; the words are looked for in the text without its line breaks.
        message = ' '.join((run.stdout + run.stderr).split())
        if words is None:
            ok = run.returncode == 0
        else:
            ok = run.returncode != 0 and all(word in message for word in words)
        print(('ok   ' if ok else 'FAIL ') + what + ('' if ok else ': ' + message))
        failures += not ok
sys.exit(1 if failures else 0)
