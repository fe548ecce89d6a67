// The Windows side of ChildProcess: CreateProcessW with a UTF-16 command
// line and anonymous pipes. An anonymous pipe cannot be waited on, so Pump
// looks at them in turn and reads only what is there: no reader threads,
// which the 32-bit Wine under QEMU crashes on now and then as they end.
#include "bus/Process.h"

#if defined(_WIN32)

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bus/Platform.h"

namespace {

// The exit code Kill gives: 128 + 9, as a shell reports a program SIGKILL
// ended.
constexpr UINT kKilledCode = 137;
// Ctrl-C or Ctrl-Break with nothing to catch it.
constexpr DWORD kControlCExit = 0xC000013A;

// Named by the child's process id, which both sides know.
std::wstring InterruptEventName(DWORD pid) {
    return L"Local\\duplicon-interrupt-" + std::to_wstring(pid);
}

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), message.data(), size, nullptr, nullptr);
    }
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(code) : message;
}

// Every exception the system raises (access violation, stack overflow,
// fail-fast, breakpoint, ...) is a status of facility 0 with the error or
// warning severity; a program's own exit code is not.
bool IsExceptionCode(DWORD code) {
    const DWORD high = code & 0xFFFF0000u;
    return high == 0xC0000000u || high == 0x80000000u;
}

std::string HexCode(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (input_) CloseHandle(input_);
    if (interrupt_) CloseHandle(interrupt_);
    for (void* h : output_)
        if (h) CloseHandle(h);
    // A child left behind would write on for nobody.
    if (process_) {
        if (!Ended()) {
            TerminateProcess(process_, kKilledCode);
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         std::string& error) {
    std::string path = program;
    for (char& c : path)
        if (c == '/') c = '\\';
    const size_t name = path.find_last_of('\\');
    if (path.find('.', name == std::string::npos ? 0 : name) == std::string::npos) path += ".exe";
    std::string line = WindowsCommandWord(path);
    for (const std::string& a : args) line += " " + WindowsCommandWord(a);

    // The child's ends are made to be inherited, ours are not; and the child
    // is handed its three ends alone, whatever else of ours is inheritable.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE ends[6] = {};  // in: child read, our write; out and err: our read, child write
    auto closeAll = [&] {
        for (HANDLE& h : ends)
            if (h) CloseHandle(h), h = nullptr;
    };
    if (!CreatePipe(&ends[0], &ends[1], &inheritable, 0) ||
        !CreatePipe(&ends[2], &ends[3], &inheritable, 0) ||
        !CreatePipe(&ends[4], &ends[5], &inheritable, 0)) {
        error = "cannot make pipes: " + SystemMessage(GetLastError());
        closeAll();
        return false;
    }
    for (const int ours : {1, 2, 4}) SetHandleInformation(ends[ours], HANDLE_FLAG_INHERIT, 0);
    HANDLE childEnds[3] = {ends[0], ends[3], ends[5]};

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> listSpace(size);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listSpace.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, childEnds, sizeof childEnds,
                                   nullptr, nullptr)) {
        error = "cannot prepare a process: " + SystemMessage(GetLastError());
        closeAll();
        return false;
    }
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = ends[0];
    start.StartupInfo.hStdOutput = ends[3];
    start.StartupInfo.hStdError = ends[5];
    start.lpAttributeList = list;
    PROCESS_INFORMATION info{};
    std::wstring commandLine = WideText(line);  // CreateProcessW may write into it
    // A group of its own: the console's Ctrl-C passes it by and reaches it
    // only through Interrupt, as the process group does on Unix.
    const BOOL started = CreateProcessW(WideText(path).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                        nullptr, &start.StartupInfo, &info);
    const DWORD why = GetLastError();
    DeleteProcThreadAttributeList(list);
    // The child holds its own copies; with ours closed, its output ends
    // when it ends.
    for (const int theirs : {0, 3, 5}) CloseHandle(ends[theirs]), ends[theirs] = nullptr;
    if (!started) {
        error = "cannot run " + program + ": " + SystemMessage(why);
        closeAll();
        return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    pid_ = static_cast<long>(info.dwProcessId);
    input_ = ends[1];
    // Made here, before the child can be interrupted, so the child finds
    // the one we signal whenever it comes to look.
    interrupt_ = CreateEventW(nullptr, TRUE, FALSE, InterruptEventName(info.dwProcessId).c_str());
    output_[0] = ends[2];
    output_[1] = ends[4];
    return true;
}

bool ChildProcess::Send(const std::string& line) {
    if (!input_) return false;
    const std::string text = line + "\n";
    DWORD written = 0;
    return WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void ChildProcess::CloseInput() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
}

void ChildProcess::Interrupt() {
    // Not Ctrl-Break to its process group: that needs a console shared with
    // it, which a program started without one (or under Wine) lacks.
    if (interrupt_ && !ended_) SetEvent(interrupt_);
}

void ChildProcess::Kill() {
    if (process_ && !ended_ && TerminateProcess(process_, kKilledCode)) killed_ = true;
}

bool ChildProcess::StreamOpen(bool err) const {
    return output_[err ? 1 : 0] != nullptr;
}

bool ChildProcess::Ended() {
    if (ended_ || !process_) return true;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    ended_ = true;
    if (killed_ && code == kKilledCode) {
        abnormal_ = true;
        endText_ = "killed";
    } else if (code == kControlCExit) {
        abnormal_ = true;
        endText_ = "ended by Ctrl-C";
    } else if (IsExceptionCode(code)) {
        abnormal_ = true;
        endText_ = "crashed with exception " + HexCode(code);
    } else {
        exitStatus_ = static_cast<int>(code);
        endText_ = "exit status " + std::to_string(exitStatus_);
    }
    return true;
}

void ChildProcess::Pump(const std::vector<ChildProcess*>& children, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        bool news = false;
        for (ChildProcess* c : children)
            for (const int i : {0, 1}) {
                HANDLE pipe = c->output_[i];
                if (!pipe) continue;
                std::string& buffer = i == 0 ? c->out_ : c->err_;
                DWORD there = 0;
                // Fails once every writer closed its end: the child ended.
                bool open = PeekNamedPipe(pipe, nullptr, 0, nullptr, &there, nullptr);
                while (open && there > 0) {
                    char chunk[4096];
                    DWORD n = 0;
                    open = ReadFile(pipe, chunk, there < sizeof chunk ? there : sizeof chunk, &n, nullptr);
                    if (n == 0) break;
                    buffer.append(chunk, n);
                    there -= n < there ? n : there;
                    news = true;
                }
                if (!open) {
                    CloseHandle(pipe);
                    c->output_[i] = nullptr;
                    news = true;
                }
            }
        if (news || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool InterruptedByParent() {
    // Looked at, not waited on by a thread of its own: the 32-bit Wine under
    // QEMU crashes now and then ending a program with a thread blocked in a
    // wait.
    static const HANDLE event =
        CreateEventW(nullptr, TRUE, FALSE, InterruptEventName(GetCurrentProcessId()).c_str());
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

#endif
