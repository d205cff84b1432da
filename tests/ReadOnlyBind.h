#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

// A read-only bind mount of source on target, a folder of the same file system, for as
// long as it lives: a second mount of that file system, with the device number of the
// first. Only root may mount; why it could not is in problem().
class ReadOnlyBind {
public:
    ReadOnlyBind(const std::string& source, const std::string& target) : m_target(target)
    {
        if (::geteuid() != 0) {
            m_problem = "only root can mount a read-only bind mount";
            return;
        }
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_problem = std::string("cannot bind mount here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_problem = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
    }
    ~ReadOnlyBind()
    {
        if (m_mounted)
            ::umount2(m_target.c_str(), MNT_DETACH);
    }
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

    const std::string& problem() const { return m_problem; } // empty once mounted read-only

private:
    std::string m_target;
    std::string m_problem;
    bool m_mounted = false;
};
