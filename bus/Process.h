// Child processes with their three standard streams piped: how duplicon-cli
// runs one copy engine per port. The one place of the command line with the
// system's process calls (ProcessPosix.cpp, ProcessWindows.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` in a process group of its own, so a
    // Ctrl-C at the terminal reaches it only through us. On Windows a
    // program named without its extension is its .exe. False with `error`.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);
    long Id() const { return pid_; }
    // One line to its standard input; false once it is gone.
    bool Send(const std::string& line);
    // Its standard input reaches its end.
    void CloseInput();
    // As Ctrl-C at a terminal: SIGINT on Unix; on Windows, where no signal
    // passes from one process to another, an event the child looks at with
    // InterruptedByParent.
    void Interrupt();
    void Kill();  // at once, nothing it can catch
    // The next whole line of standard output (err=false) or error; nullopt
    // for none yet. Once the stream ended, its last unfinished line too.
    std::optional<std::string> TakeLine(bool err);
    bool OutputEnded() const { return !StreamOpen(false) && !StreamOpen(true); }
    // True once the process ended (collected without waiting).
    bool Ended();
    // How it ended: "exit status N", "killed by signal N", "crashed with
    // exception 0xC0000005", "killed".
    std::string EndText() const { return endText_; }
    int ExitStatus() const { return exitStatus_; }  // -1 when it did not exit by itself
    // It did not exit by itself: a signal ended it, or on Windows an
    // exception (a crash) or Kill.
    bool Signalled() const { return abnormal_; }

    // Waits up to `ms` for output of any of `children` and reads what came.
    static void Pump(const std::vector<ChildProcess*>& children, int ms);

private:
    bool StreamOpen(bool err) const;
    long pid_ = -1;
    std::string out_, err_;
    bool ended_ = false;
    bool abnormal_ = false;
    int exitStatus_ = -1;
    std::string endText_ = "not started";
#if defined(_WIN32)
    void* process_ = nullptr;
    void* input_ = nullptr;
    void* interrupt_ = nullptr;
    void* output_[2] = {nullptr, nullptr};  // standard output, standard error
    bool killed_ = false;
#else
    void ReadFrom(int& fd, std::string& buffer);
    int inFd_ = -1, outFd_ = -1, errFd_ = -1;
#endif
};

// The child's side of Interrupt on Windows: true once its parent
// interrupted it. Asked without waiting, as often as wanted; the first call
// sets it up. Always false elsewhere, where the signal comes by itself.
bool InterruptedByParent();

// `word` as one argument of a Windows command line, as the C runtime and
// CommandLineToArgvW split it again: in quotes when it holds a blank or a
// quote or is empty, a quote inside and the backslashes before a quote
// escaped with a backslash each.
std::string WindowsCommandWord(const std::string& word);
