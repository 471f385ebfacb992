// Test helpers for names that are no regular file: a watchdog that frees a
// reader stuck in the open of a pipe, and a bound Unix socket.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Opens the pipes for writing once the code under test has taken too long, which lets a reader
// that waits in the open of one of them go on: the test then fails instead of hanging.
class PipeWatchdog {
  public:
    explicit PipeWatchdog(std::vector<std::string> pipes) : m_pipes(std::move(pipes)), m_thread([this] { Watch(); }) {}
    ~PipeWatchdog() { (void)Stop(); }
    PipeWatchdog(const PipeWatchdog &) = delete;
    PipeWatchdog &operator=(const PipeWatchdog &) = delete;

    // Ends the watch; how many times a reader had to be let go.
    uint32_t Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fDone = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return m_uReleased;
    }

  private:
    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_fDone; })) return;
        while (!m_fDone) {
            for (const std::string &sPipe : m_pipes) {
                // Succeeds only while a reader waits in its open.
                const int fd = open(sPipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_uReleased++;
                    close(fd);
                }
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_fDone; });
        }
    }

    std::vector<std::string> m_pipes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_fDone = false;
    uint32_t m_uReleased = 0;
    std::thread m_thread;
};

// A Unix socket bound at the path, or -1; the caller closes it.
inline int BindUnixSocket(const std::string &sPath) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (sPath.size() >= sizeof(address.sun_path)) return -1;
    const int iSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (iSocket < 0) return -1;
    memcpy(address.sun_path, sPath.c_str(), sPath.size() + 1);
    if (bind(iSocket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        close(iSocket);
        return -1;
    }
    return iSocket;
}
