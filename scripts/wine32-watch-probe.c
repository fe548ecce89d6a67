/* The smallest program that shows why ui_tests cannot run under the 32-bit
 * Wine on QEMU: a second thread that waits on a directory change
 * notification, as Qt's folder watcher does, never wakes when the folder
 * changes, and the process then dies with "wine client error: ... write: Bad
 * file descriptor" (status 1) or hangs. The same wait on the main thread, or a
 * second thread waiting on a plain event, works. Plain Windows calls only, so
 * the fault lies in Wine or QEMU, not in Qt or in Duplicon.
 *   i686-w64-mingw32-gcc -O1 -o probe.exe scripts/wine32-watch-probe.c
 *   scripts/wine32-run.sh probe.exe    # prints "joined 0" where it works
 */
#include <windows.h>
#include <process.h>
#include <stdio.h>

static HANDLE handles[2];

static unsigned __stdcall Watch(void* unused) {
    (void)unused;
    DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    printf("watcher woke: %lu\n", woke);
    fflush(stdout);
    return 0;
}

int main(void) {
    CreateDirectoryW(L"probe-watched", NULL);
    handles[0] = CreateEventW(NULL, FALSE, FALSE, NULL);
    handles[1] = FindFirstChangeNotificationW(L"probe-watched", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    if (handles[1] == INVALID_HANDLE_VALUE) {
        printf("no change notification: %lu\n", GetLastError());
        return 2;
    }
    unsigned id;
    HANDLE thread = (HANDLE)_beginthreadex(NULL, 0, Watch, NULL, 0, &id);
    Sleep(1000);
    HANDLE file = CreateFileW(L"probe-watched\\new.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    CloseHandle(file);
    DWORD joined = WaitForSingleObject(thread, 20000);
    printf("joined %lu\n", joined);
    DeleteFileW(L"probe-watched\\new.txt");
    RemoveDirectoryW(L"probe-watched");
    return joined == WAIT_OBJECT_0 ? 0 : 1;
}
