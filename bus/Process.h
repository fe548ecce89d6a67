// Child processes with their three standard streams piped: how duplicon-cli
// runs one copy engine per port. The one place of the command line with the
// system's process calls.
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
    // Ctrl-C at the terminal reaches it only through us. False with `error`.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);
    long Id() const { return pid_; }
    // One line to its standard input; false once it is gone.
    bool Send(const std::string& line);
    // Its standard input reaches its end.
    void CloseInput();
    void Interrupt();  // SIGINT
    void Kill();       // at once, nothing it can catch
    // The next whole line of standard output (err=false) or error; nullopt
    // for none yet. Once the stream ended, its last unfinished line too.
    std::optional<std::string> TakeLine(bool err);
    bool OutputEnded() const { return outFd_ < 0 && errFd_ < 0; }
    // True once the process ended (collected without waiting).
    bool Ended();
    // How it ended: "exit status N", "killed by signal N".
    std::string EndText() const;
    int ExitStatus() const { return exitStatus_; }  // -1 when it did not exit by itself
    bool Signalled() const { return signal_ > 0; }

    // Waits up to `ms` for output of any of `children` and reads what came.
    static void Pump(const std::vector<ChildProcess*>& children, int ms);

private:
    void ReadFrom(int& fd, std::string& buffer);
    long pid_ = -1;
    int inFd_ = -1, outFd_ = -1, errFd_ = -1;
    std::string out_, err_;
    bool ended_ = false;
    int exitStatus_ = -1, signal_ = 0;
};
