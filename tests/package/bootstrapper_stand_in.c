// Stands in for Microsoft's WebView2 bootstrapper in the setup's tests: writes the arguments it
// was started with to C:\webview2-bootstrapper.txt, one a line. When C:\webview2-stand-in-pv.txt
// holds a version, it "installs" the runtime as the per-user bootstrapper does, writing that
// version as pv under the runtime's client key in HKCU, and ends with status 0; otherwise it
// installs nothing and ends with status 3.
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    FILE* record = fopen("C:\\webview2-bootstrapper.txt", "wb");
    if (!record) return 1;
    for (int i = 1; i < argc; ++i)
        fprintf(record, "%s\n", argv[i]);
    fclose(record);

    char version[64] = "";
    FILE* wanted = fopen("C:\\webview2-stand-in-pv.txt", "rb");
    if (!wanted) return 3;
    fread(version, 1, sizeof version - 1, wanted);
    fclose(wanted);
    version[strcspn(version, "\r\n")] = '\0';
    if (version[0] == '\0') return 3;
    HKEY key;
    if (RegCreateKeyExA(
            HKEY_CURRENT_USER,
            "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", 0,
            NULL, 0, KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS)
        return 1;
    LONG written =
        RegSetValueExA(key, "pv", 0, REG_SZ, (const BYTE*)version, (DWORD)strlen(version) + 1);
    RegCloseKey(key);
    return written == ERROR_SUCCESS ? 0 : 1;
}
