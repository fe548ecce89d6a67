// The Unix side of ChildProcess: fork and exec, pipes read with poll.
#include "bus/Process.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// SIGKILL cannot be caught, so the blocking waitpid returns soon and leaves no zombie. A child
// already collected by Ended is skipped, as its id may have been reused.
ChildProcess::~ChildProcess() {
    for (int* fd : {&inFd_, &outFd_, &errFd_})
        if (*fd >= 0) ::close(*fd);
    // A child left behind would write on for nobody.
    if (pid_ > 0 && !ended_) {
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         std::string& error) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        error = std::string("cannot make pipes: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must not change from here to execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // If the child kept the write end of its own input, it would never see that input end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv failed. Start has returned true in the parent by its own path,
        // so the failure shows there as this line on standard error and exit status 127.
        const std::string why = "cannot run " + program + ": " + std::strerror(errno) + "\n";
        if (::write(2, why.data(), why.size()) < 0) {
        }
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    pid_ = pid;
    inFd_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];
    // A child started later must not inherit these: holding this one's input open, it would keep
    // CloseInput from ending it.
    for (int fd : {inFd_, outFd_, errFd_}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A worker that is gone must not end us with SIGPIPE when we answer it.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool ChildProcess::Send(const std::string& line) {
    if (inFd_ < 0) return false;
    const std::string text = line + "\n";
    // With SIGPIPE ignored since Start, a child that closed its input shows up here as -1; a short
    // write is false too.
    return ::write(inFd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::CloseInput() {
    if (inFd_ >= 0) ::close(inFd_);
    // Send refuses from now on, and the destructor does not close the number a second time.
    inFd_ = -1;
}

void ChildProcess::Interrupt() {
    // Until Ended collects the child its id stays reserved, so the signal cannot reach a stranger.
    if (pid_ > 0 && !ended_) ::kill(static_cast<pid_t>(pid_), SIGINT);
}

void ChildProcess::Kill() {
    if (pid_ > 0 && !ended_) ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

void ChildProcess::ReadFrom(int& fd, std::string& buffer) {
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
        buffer.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fd);
        // fd is the member itself, so this is what StreamOpen sees as the end of the stream.
        fd = -1;
    }
}

bool ChildProcess::Ended() {
    // A child that was never started counts as ended.
    if (ended_ || pid_ <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    // With WNOHANG, 0 means it is still running.
    if (r != static_cast<pid_t>(pid_)) return false;
    ended_ = true;
    if (WIFEXITED(status)) {
        exitStatus_ = WEXITSTATUS(status);
        endText_ = "exit status " + std::to_string(exitStatus_);
    }
    if (WIFSIGNALED(status)) {
        abnormal_ = true;
        endText_ = "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return true;
}

bool ChildProcess::StreamOpen(bool err) const {
    return (err ? errFd_ : outFd_) >= 0;
}

void ChildProcess::Pump(const std::vector<ChildProcess*>& children, int ms) {
    std::vector<pollfd> fds;
    // Runs parallel to fds: entry i tells whose stream fds[i] is, true for standard error.
    std::vector<std::pair<ChildProcess*, bool> > whose;
    for (ChildProcess* c : children)
        for (const bool err : {false, true}) {
            const int fd = err ? c->errFd_ : c->outFd_;
            if (fd < 0) continue;
            fds.push_back({fd, POLLIN, 0});
            whose.push_back({c, err});
        }
    // With no stream left the poll only sleeps for ms, so a loop waiting for Ended does not spin.
    if (fds.empty()) {
        ::poll(nullptr, 0, ms);
        return;
    }
    if (::poll(fds.data(), fds.size(), ms) <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i) {
        // A hangup without data must be read too, since the read that returns 0 closes the stream.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ChildProcess* c = whose[i].first;
        if (whose[i].second)
            c->ReadFrom(c->errFd_, c->err_);
        else
            c->ReadFrom(c->outFd_, c->out_);
    }
}

bool InterruptedByParent() {
    return false;
}

#endif
