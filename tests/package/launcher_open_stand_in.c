// Stands in for an open launcher in the setup's tests: holds the launcher's named mutex, writes
// C:\launcher-open.txt once it does, and lets go when C:\launcher-close.txt appears (or after two
// minutes).
#include <stdio.h>
#include <windows.h>

int main(void) {
    HANDLE running = CreateMutexW(NULL, FALSE, L"Local\\ValdoroLauncherRunning");
    if (!running) return 1;
    FILE* open = fopen("C:\\launcher-open.txt", "wb");
    if (!open) return 1;
    fclose(open);
    for (int i = 0; i < 1200; ++i) {
        if (GetFileAttributesW(L"C:\\launcher-close.txt") != INVALID_FILE_ATTRIBUTES) break;
        Sleep(100);
    }
    CloseHandle(running);
    return 0;
}
