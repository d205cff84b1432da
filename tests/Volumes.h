#pragma once

#include "FuseMount.h"
#include "TempFolder.h"

#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

// Volumes that a test mounts and mounts again, as a disk plugged in again or a FUSE
// volume restarted comes back: each under a device number of its own. Why one could not
// be mounted here is in problem(); the tests that need it skip with those words.

// Reads a program's whole output (its first line is what losetup --show prints).
inline std::string firstLineOf(const std::string& path)
{
    std::string text;
    std::ifstream(path) >> text;
    return text;
}

// An ext4 image of its own on a loop device, mounted on the folder "volume" of folder;
// remount() mounts it from another loop device, so that it shows another device number.
// Gives the device number a volume just freed to a mount that holds it meanwhile (root
// only, once: |holding| says it is held), as a disk plugged in again finds its old number
// taken.
inline void holdFreedDeviceNumber(const TempFolder& folder, bool& holding)
{
    if (::geteuid() != 0 || holding)
        return;
    const std::string holder = folder.makeFolder("holder");
    holding = ::mount("tmpfs", holder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

class Ext4Image {
public:
    explicit Ext4Image(const TempFolder& folder)
        : m_folder(folder), m_mountPoint(folder.makeFolder("volume")), m_image(folder.file("ext4.img")), m_log(folder.file("mount.log"))
    {
        m_losetup = findProgram("losetup");
        const std::string mkfs = findProgram("mkfs.ext4");
        if (::geteuid() != 0 || ::access("/dev/loop-control", R_OK | W_OK) != 0) {
            m_problem = "mounting an image needs root and loop devices (/dev/loop-control)";
            return;
        }
        if (m_losetup.empty() || mkfs.empty()) {
            m_problem = "losetup or mkfs.ext4 is not installed (Debian packages mount, e2fsprogs)";
            return;
        }
        if (!runProgram({"truncate", "-s", "8M", m_image}, m_log) || !runProgram({mkfs, "-q", "-F", m_image}, m_log)) {
            m_problem = "mkfs.ext4 could not make an image here: " + folder.read("mount.log");
            return;
        }
        if (!attachAndMount())
            m_problem = "the ext4 image could not be mounted here: " + folder.read("mount.log");
    }
    ~Ext4Image()
    {
        if (m_mounted)
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        if (!m_device.empty())
            runProgram({m_losetup, "-d", m_device}, m_log);
    }
    Ext4Image(const Ext4Image&) = delete;
    Ext4Image& operator=(const Ext4Image&) = delete;

    const std::string& problem() const { return m_problem; }
    const std::string& path() const { return m_mountPoint; }

    // Unmounts the image and mounts it again from another loop device; false when that
    // failed (problem() says why).
    bool remount()
    {
        const std::string before = m_device;
        if (::umount2(m_mountPoint.c_str(), 0) != 0) {
            m_problem = "could not unmount the ext4 image";
            return false;
        }
        m_mounted = false;
        // The second device is attached while the first still holds the image, so that
        // it is another one.
        const bool mounted = attachAndMount();
        runProgram({m_losetup, "-d", before}, m_log);
        if (!mounted)
            m_problem = "the ext4 image could not be mounted again: " + m_folder.read("mount.log");
        return mounted;
    }

private:
    bool attachAndMount()
    {
        const std::string out = m_folder.file("losetup.out");
        std::remove(out.c_str());
        if (!runProgram({m_losetup, "-f", "--show", m_image}, out))
            return false;
        m_device = firstLineOf(out);
        if (m_device.empty() || ::mount(m_device.c_str(), m_mountPoint.c_str(), "ext4", 0, nullptr) != 0)
            return false;
        m_mounted = true;
        return true;
    }

    const TempFolder& m_folder;
    std::string m_mountPoint;
    std::string m_image;
    std::string m_log;
    std::string m_losetup;
    std::string m_device;
    std::string m_problem;
    bool m_mounted = false;
};

// A FUSE volume (bindfs over a folder of its own, or fusefat over a FAT image) mounted on
// the folder "volume" of folder; remount() stops it and starts it again, as a FUSE volume
// restarted comes back, under another device number.
class FuseVolume {
public:
    enum class Kind { Bindfs, Fat };

    FuseVolume(const TempFolder& folder, Kind kind)
        : m_folder(folder), m_kind(kind), m_mountPoint(folder.makeFolder("volume")), m_log(folder.file("mount.log"))
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_problem = "no usable /dev/fuse here, so no FUSE volume can be mounted";
            return;
        }
        m_unmounter = findProgram("fusermount");
        m_program = findProgram(kind == Kind::Bindfs ? "bindfs" : "fusefat");
        if (m_program.empty() || m_unmounter.empty()) {
            m_problem = kind == Kind::Bindfs ? "bindfs or fusermount is not installed (Debian packages bindfs, fuse3)"
                                             : "fusefat or fusermount is not installed (Debian packages fusefat, fuse3)";
            return;
        }
        if (kind == Kind::Bindfs) {
            m_source = folder.makeFolder("backing");
        } else {
            m_source = folder.file("fat.img");
            const std::string mkfs = findProgram("mkfs.vfat");
            if (mkfs.empty() || !runProgram({mkfs, "-C", m_source, "4096"}, m_log)) {
                m_problem = "mkfs.vfat (Debian package dosfstools) could not make a FAT image here";
                return;
            }
        }
        if (!mount())
            m_problem = "the FUSE volume could not be mounted here: " + folder.read("mount.log");
    }
    ~FuseVolume()
    {
        unmount();
        if (m_holding)
            ::umount2(m_folder.file("holder").c_str(), MNT_DETACH);
    }
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    const std::string& problem() const { return m_problem; }
    const std::string& path() const { return m_mountPoint; }

    bool remount()
    {
        unmount();
        holdFreedDeviceNumber(m_folder, m_holding);
        if (!mount()) {
            m_problem = "the FUSE volume could not be mounted again: " + m_folder.read("mount.log");
            return false;
        }
        return true;
    }

private:
    bool mount()
    {
        const bool started = m_kind == Kind::Bindfs ? runProgram({m_program, m_source, m_mountPoint}, m_log)
                                                    : runProgram({m_program, "-o", "rw+", m_source, m_mountPoint}, m_log);
        struct stat volume;
        struct stat parent;
        m_mounted = started && ::stat(m_mountPoint.c_str(), &volume) == 0 && ::stat(m_folder.path().c_str(), &parent) == 0 &&
                    volume.st_dev != parent.st_dev;
        return m_mounted;
    }
    void unmount()
    {
        if (m_mounted && !runProgram({m_unmounter, "-u", m_mountPoint}, m_log))
            runProgram({m_unmounter, "-uz", m_mountPoint}, m_log);
        m_mounted = false;
    }

    const TempFolder& m_folder;
    Kind m_kind;
    std::string m_mountPoint;
    std::string m_log;
    std::string m_unmounter;
    std::string m_program;
    std::string m_source;
    std::string m_problem;
    bool m_mounted = false;
    bool m_holding = false; // a tmpfs on "holder" holds the device number of the mount before
};

// A folder of its own served by an sshd of its own on the loopback and mounted through
// sshfs on the folder "volume" of folder, as a studio share: sshfs gives a new link of a
// file another number, and every file one link. remount() mounts it again.
class SshfsVolume {
public:
    explicit SshfsVolume(const TempFolder& folder)
        : m_folder(folder), m_mountPoint(folder.makeFolder("volume")), m_remote(folder.makeFolder("remote")),
          m_log(folder.file("mount.log"))
    {
        const std::string sshd = findProgram("sshd");
        const std::string keygen = findProgram("ssh-keygen");
        m_sshfs = findProgram("sshfs");
        m_unmounter = findProgram("fusermount");
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_problem = "an sshd of its own and a FUSE mount need root and /dev/fuse";
            return;
        }
        if (sshd.empty() || keygen.empty() || m_sshfs.empty() || m_unmounter.empty()) {
            m_problem = "sshd, ssh-keygen, sshfs or fusermount is not installed (Debian packages openssh-server, sshfs, fuse3)";
            return;
        }
        const std::string keys = folder.makeFolder("keys");
        if (!runProgram({keygen, "-q", "-t", "ed25519", "-N", "", "-f", folder.file("host")}, m_log) ||
            !runProgram({keygen, "-q", "-t", "ed25519", "-N", "", "-f", folder.file("user")}, m_log)) {
            m_problem = "ssh-keygen could not make keys here";
            return;
        }
        std::filesystem::copy_file(folder.file("user.pub"), keys + "/authorized_keys");
        ::mkdir("/run/sshd", 0755); // sshd's privilege separation folder
        std::mt19937 random(static_cast<unsigned>(::getpid()));
        for (int attempt = 0; attempt < 5 && m_port.empty(); ++attempt) {
            const std::string port = std::to_string(20000 + random() % 40000);
            std::ofstream(folder.file("sshd_config")) << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey "
                                                       << folder.file("host") << "\nAuthorizedKeysFile " << keys
                                                       << "/authorized_keys\nPermitRootLogin prohibit-password\n"
                                                          "PasswordAuthentication no\nStrictModes no\nUsePAM no\nPidFile "
                                                       << folder.file("sshd.pid") << "\nSubsystem sftp internal-sftp\n";
            if (runProgram({sshd, "-f", folder.file("sshd_config"), "-E", folder.file("sshd.log")}, m_log)) {
                m_port = port;
                if (!mount())
                    stopServer();
            }
        }
        if (!m_mounted)
            m_problem = "sshfs could not mount a folder served by an sshd of its own here: " + folder.read("mount.log");
    }
    ~SshfsVolume()
    {
        unmount();
        stopServer();
    }
    SshfsVolume(const SshfsVolume&) = delete;
    SshfsVolume& operator=(const SshfsVolume&) = delete;

    const std::string& problem() const { return m_problem; }
    const std::string& path() const { return m_mountPoint; }

    bool remount()
    {
        unmount();
        holdFreedDeviceNumber(m_folder, m_holding);
        if (!mount()) {
            m_problem = "sshfs could not mount the share again: " + m_folder.read("mount.log");
            return false;
        }
        return true;
    }

private:
    bool mount()
    {
        m_mounted = runProgram({m_sshfs, "-o",
                                "IdentityFile=" + m_folder.file("user") +
                                    ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,port=" + m_port,
                                "root@127.0.0.1:" + m_remote, m_mountPoint},
                               m_log);
        return m_mounted;
    }
    void unmount()
    {
        if (m_mounted && !runProgram({m_unmounter, "-u", m_mountPoint}, m_log))
            runProgram({m_unmounter, "-uz", m_mountPoint}, m_log);
        m_mounted = false;
        if (m_holding)
            ::umount2(m_folder.file("holder").c_str(), MNT_DETACH);
        m_holding = false;
    }
    void stopServer()
    {
        std::string pid;
        std::ifstream(m_folder.file("sshd.pid")) >> pid;
        if (!pid.empty())
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
        m_port.clear();
    }

    const TempFolder& m_folder;
    std::string m_mountPoint;
    std::string m_remote;
    std::string m_log;
    std::string m_sshfs;
    std::string m_unmounter;
    std::string m_port;
    std::string m_problem;
    bool m_mounted = false;
    bool m_holding = false;
};
