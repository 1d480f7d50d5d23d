#!/usr/bin/env bash
# A real nginx on loopback for the tests and benchmarks that fetch over HTTP: an unprivileged
# server with a generated configuration in a folder of its own, on free ports of 127.0.0.1, with
# paths that produce the faults a client must survive.
#
#   web_server.sh start DIR ROOT [--tls]   serves ROOT; DIR holds the configuration, the logs and
#                                          the facts below; prints the http port
#   web_server.sh stop DIR                 ends the server (bounded) and waits for it
#
# Facts in DIR once started:
#   port            the http port; tls_port and untrusted_port with --tls
#   ca.pem          with --tls: the test CA that signed the tls_port's certificate (127.0.0.1,
#                   localhost); untrusted_port shows a self-signed one that nothing trusts
#   access.log      one line per request, written when it ends, tab-separated: the request line,
#                   Range ("-" for none), status, body bytes sent, the connection's serial number
#   error.log       nginx's own
#
# Paths below the server (every path is also a file under ROOT, or a fault on one):
#   /PATH                       ROOT/PATH, Range answered with 206
#   /no-range/PATH              ROOT/PATH, whole (200) even when a Range was asked for
#   /status/CODE/PATH           that status (404, 500 or 503) for any PATH
#   /failing-objects/CODE/PATH  that status for a PATH below objects/, ROOT/PATH for the others
#                               (a mirror whose manifest answers and whose objects do not)
#   /cut/N/PATH                 ROOT/PATH with its full length announced, the connection closed
#                               after at most N body bytes (a few hundred fewer: the server's own
#                               headers count towards N)
#   /stall/PATH                 the request is read and nothing ever answers (a minute or more)
#   /stall-after/PATH           ROOT/PATH's first MiB, then nothing more (the same wait)
#   /slow/RATE/PATH             ROOT/PATH at RATE bytes a second (nginx's limit_rate; "k", "m")
#   /redirect/PATH              302 to /PATH on the same server
#   /redirect-away/PATH         302 to plain http on a public address
set -euo pipefail

usage() {
    echo "usage: web_server.sh start DIR ROOT [--tls] | stop DIR" >&2
    exit 2
}

# A certificate for 127.0.0.1 and localhost: signed by DIR's test CA (made on first use), or
# self-signed when $2 is "self".
make_certificate() {
    local dir=$1 kind=$2 name=$3
    local san="subjectAltName=IP:127.0.0.1,DNS:localhost"
    if [ "$kind" = self ]; then
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "/CN=Valdoro test self-signed" -addext "$san" \
            -keyout "$dir/$name.key" -out "$dir/$name.pem" 2>/dev/null
        return
    fi
    if [ ! -s "$dir/ca.pem" ]; then
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "/CN=Valdoro test CA" -addext "basicConstraints=critical,CA:TRUE" \
            -addext "keyUsage=critical,keyCertSign" \
            -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
    fi
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj "/CN=127.0.0.1" -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null
    openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
        -CAcreateserial -days 2 -extfile <(printf '%s\nbasicConstraints=CA:FALSE\n' "$san") \
        -out "$dir/$name.pem" 2>/dev/null
}

# The locations every listening server of the test has: the files and their faults.
write_locations() {
    local dir=$1 root=$2
    cat <<EOF
        root $root;
        location ^~ /status/404/ { return 404; }
        location ^~ /status/500/ { return 500; }
        location ^~ /status/503/ { return 503; }
        location ~ ^/failing-objects/(?:404|500|503)/(?<file>.*)\$ {
            alias $root/\$file;
            location ~ ^/failing-objects/404/objects/ { return 404; }
            location ~ ^/failing-objects/500/objects/ { return 500; }
            location ~ ^/failing-objects/503/objects/ { return 503; }
        }
        location ~ ^/cut/(?<limit>\d+)/(?<file>.*)\$ {
            # The back end sends N bytes at once and then one a second; the wait for the next
            # one ends the answer half-way.
            proxy_pass http://unix:$dir/back.sock:/limited/\$limit/\$file;
            proxy_buffering off;
            proxy_read_timeout 300ms;
        }
        location ^~ /stall/ {
            # Held back as an excess request of a zone that lets one through a minute.
            limit_req zone=held burst=100000;
        }
        location ~ ^/stall-after/(?<file>.*)\$ {
            # Fetched from the back end a MiB at a time; every slice after the first is held.
            slice 1m;
            proxy_pass http://unix:$dir/back.sock:/sliced/\$file;
            proxy_set_header Range \$slice_range;
            proxy_buffering off;
            proxy_read_timeout 1h;
        }
        location ~ ^/no-range/(?<file>.*)\$ {
            alias $root/\$file;
            max_ranges 0;
        }
        location ~ ^/slow/(?<rate>\d+[km]?)/(?<file>.*)\$ {
            alias $root/\$file;
            limit_rate \$rate;
        }
        location ~ ^/redirect/(?<file>.*)\$ { return 302 /\$file; }
        location ^~ /redirect-away/ { return 302 http://192.0.2.1/; }
EOF
}

write_config() {
    local dir=$1 root=$2 port=$3 tls_port=$4 untrusted_port=$5
    local tls_listen="" untrusted=""
    if [ -n "$tls_port" ]; then
        tls_listen="listen 127.0.0.1:$tls_port ssl;
        ssl_certificate $dir/server.pem;
        ssl_certificate_key $dir/server.key;"
        untrusted="server {
        listen 127.0.0.1:$untrusted_port ssl;
        ssl_certificate $dir/untrusted.pem;
        ssl_certificate_key $dir/untrusted.key;
        root $root;
    }"
    fi
    cat >"$dir/nginx.conf" <<EOF
daemon on;
# One worker: the held zone and the order of the log are one process's.
worker_processes 1;
user $(id -un) $(id -gn);
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 512; }
http {
    types { application/json json; text/plain txt minisig; }
    default_type application/octet-stream;
    sendfile on;
    keepalive_requests 100000;
    client_body_temp_path $dir/temp/body;
    proxy_temp_path $dir/temp/proxy;
    fastcgi_temp_path $dir/temp/fastcgi;
    uwsgi_temp_path $dir/temp/uwsgi;
    scgi_temp_path $dir/temp/scgi;
    log_format tests '\$request\t\$http_range\t\$status\t\$body_bytes_sent\t\$connection';
    access_log $dir/access.log tests;
    # Named captures throughout: a map's regular expression overwrites \$1.
    # One bucket for every held request: after the one the start lets through, each waits its
    # turn of a minute. The first slice of a stall-after answer is not counted, the later ones are.
    map \$http_range \$slice_key { ~^bytes=0- ""; default held; }
    map \$uri \$held_key { ~^/stall/ held; ~^/sliced/ \$slice_key; default ""; }
    limit_req_zone \$held_key zone=held:64k rate=1r/m;
    server {
        listen 127.0.0.1:$port;
        $tls_listen
$(write_locations "$dir" "$root")
    }
    $untrusted
    server {
        listen unix:$dir/back.sock;
        access_log off;
        # Memory buffers, not sendfile: sendfile rounds the limit up to a page.
        sendfile off;
        location ~ ^/limited/(?<limit>\d+)/(?<file>.*)\$ {
            alias $root/\$file;
            limit_rate_after \$limit;
            limit_rate 1;
        }
        location ~ ^/sliced/(?<file>.*)\$ {
            alias $root/\$file;
            limit_req zone=held burst=100000;
        }
    }
}
EOF
}

# Lets the one request through that the held zone passes at once, so that every later one waits.
prime_held_zone() {
    local port=$1 deadline=$((SECONDS + 10))
    until exec 3<>"/dev/tcp/127.0.0.1/$port"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
    printf 'GET /stall/ HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
    timeout 10 cat <&3 >/dev/null
    exec 3<&-
}

random_port() { echo $((20000 + RANDOM % 30000)); }

start() {
    local dir=$1 root=$2 tls=${3:-}
    [ -d "$root" ] || { echo "web_server.sh: no folder $root" >&2; exit 1; }
    command -v nginx >/dev/null || { echo "web_server.sh: nginx is missing (nginx-light)" >&2; exit 1; }
    dir=$(realpath -- "$dir") root=$(realpath -- "$root")
    mkdir -p "$dir/temp"
    rm -f "$dir/back.sock" "$dir/port" "$dir/tls_port" "$dir/untrusted_port"
    if [ "$tls" = --tls ]; then
        make_certificate "$dir" ca server
        make_certificate "$dir" self untrusted
    fi
    # Free ports: taken at random and kept by the server once it has bound them; another try
    # when one of them is in use.
    local try port tls_port="" untrusted_port=""
    for try in $(seq 1 20); do
        port=$(random_port)
        if [ "$tls" = --tls ]; then
            tls_port=$(random_port) untrusted_port=$(random_port)
        fi
        write_config "$dir" "$root" "$port" "$tls_port" "$untrusted_port"
        if timeout 10 nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" 2>"$dir/start.log"; then
            prime_held_zone "$port" || { echo "web_server.sh: nginx did not answer" >&2; exit 1; }
            echo "$port" >"$dir/port"
            if [ -n "$tls_port" ]; then
                echo "$tls_port" >"$dir/tls_port"
                echo "$untrusted_port" >"$dir/untrusted_port"
            fi
            # Only the tests' own requests in the log.
            : >"$dir/access.log"
            echo "$port"
            return 0
        fi
        grep -q "Address already in use" "$dir/start.log" || break
        rm -f "$dir/back.sock"
    done
    echo "web_server.sh: nginx did not start (try $try):" >&2
    cat "$dir/start.log" >&2
    exit 1
}

stop() {
    local dir=$1 pid deadline
    pid=$(cat "$dir/nginx.pid" 2>/dev/null) || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    deadline=$((SECONDS + 10))
    # The master removes its pid file as it exits; as a daemon it is then left for the system's
    # first process to reap, which may take a while.
    while [ -e "$dir/nginx.pid" ] && kill -0 "$pid" 2>/dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            kill -KILL "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
}

case ${1:-} in
    start) [ $# -ge 3 ] || usage; start "$2" "$3" "${4:-}" ;;
    stop) [ $# -eq 2 ] || usage; stop "$2" ;;
    *) usage ;;
esac
