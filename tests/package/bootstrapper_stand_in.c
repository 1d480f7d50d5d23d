// Stands in for Microsoft's WebView2 bootstrapper in the setup's tests: writes the arguments it
// was started with to C:\webview2-bootstrapper.txt, one a line, and ends with status 3.
#include <stdio.h>

int main(int argc, char** argv) {
    FILE* record = fopen("C:\\webview2-bootstrapper.txt", "wb");
    if (!record) return 1;
    for (int i = 1; i < argc; ++i) fprintf(record, "%s\n", argv[i]);
    fclose(record);
    return 3;
}
