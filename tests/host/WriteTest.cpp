#include <fcntl.h>
#include <gmock/gmock.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The exit status as a shell gives it: 128 and the number of a signal that ended the host.
int shell(const std::string& line) {
    const int status = std::system(line.c_str());
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

/// Mounts are made in a namespace of the test program's own, and go with it whatever becomes of the test.
bool hasMountsOfItsOwn() {
    static const bool bOwn = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return bOwn;
}

/// The owners that a file made by the test or the host has, followed by `mode`, as `owners` gives them.
std::string ours(const std::string& mode) {
    return std::to_string(geteuid()) + ":" + std::to_string(getegid()) + " " + mode;
}

/// What a case needs beyond a folder of its own: another user, root's rights, mounts, or a disc of a kind.
enum class Needs { nothing, anotherUser, anotherOwner, protections, appendOnly, mounts, btrfs, ext2, ext4, xfs };

/// Why a case that needs this cannot run here, or nothing where it can. Asked in the case's own folder.
std::string whatIsMissing(Needs needs) {
    const bool bRoot = geteuid() == 0;
    switch (needs) {
        case Needs::nothing: return "";
        case Needs::anotherUser: return bRoot ? "" : "only root may run the host as another user";
        case Needs::anotherOwner: return bRoot ? "" : "only root may give a file to another user";
        case Needs::protections: return bRoot ? "" : "only root may set the kernel's protections of shared folders";
        case Needs::appendOnly:
            if (!bRoot) return "only root may make a folder append-only";
            if (shell("mkdir probe && chattr +a probe && chattr -a probe") != 0) {
                shell("rm -rf probe");
                return "this file system keeps no append-only folders";
            }
            shell("rmdir probe");
            return "";
        case Needs::mounts: return hasMountsOfItsOwn() ? "" : "mounts need root and a namespace of the test's own";
        case Needs::btrfs:
        case Needs::ext2:
        case Needs::ext4:
        case Needs::xfs: break;
    }
    const std::string kind = needs == Needs::btrfs ? "btrfs" : needs == Needs::ext2 ? "ext2" : needs == Needs::ext4 ? "ext4" : "xfs";
    if (!hasMountsOfItsOwn()) return "mounts need root and a namespace of the test's own";
    if (access("/dev/loop-control", F_OK) != 0) return "there are no loop devices to mount a disc of " + kind;
    if (shell("command -v mkfs." + kind + " >/dev/null") != 0) return "mkfs." + kind + " is not installed";
    const auto isKnown = [&] { return shell("grep -qw " + kind + " /proc/filesystems") == 0; };
    if (!isKnown() && (shell("modprobe -q " + kind) != 0 || !isKnown())) return "the kernel cannot mount " + kind;
    return "";
}

/// A case's name for the test's, from the words that say what it is.
std::string caseName(std::string_view what) {
    std::string name;
    bool bWordStart = true;
    for (const char c : what) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            bWordStart = true;
            continue;
        }
        name += bWordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        bWordStart = false;
    }
    return name;
}

/// Rewrites of one file by the sample host. Each case starts from a folder `c` that holds `t.npy`, 1 MiB of known
/// bytes, owned by the user who runs the test with mode 0644, and looks at what the host leaves there.
class Rewrite : public testing::Test {
protected:
    Rewrite() : old_(std::size_t{1} << 20, '\0') {
        std::string pattern = fs::temp_directory_path() / "vornik-XXXXXX";
        folder_ = mkdtemp(pattern.data());
        // Another user is let in, to try what he may do.
        fs::permissions(folder_, fs::perms(0755));
        before_ = fs::current_path();
        fs::current_path(folder_);
        // Noise, which a PNG cannot make much smaller than its samples.
        std::ofstream("noise.vornik") << pixelKernelSource(
            "float n = fract(sin(dot(outCoord(), float2(12.9898, 78.233))) * 43758.5453);"
            "dst = float4(n, fract(n * 7.0), fract(n * 13.0), 1.0);");
        // Quick to run, so that runs side by side reach their writes together.
        std::ofstream("ramp.vornik") << pixelKernelSource("dst = float4(outCoord().x, outCoord().y, 0.25, 1.0);");
        for (std::size_t i = 0; i < old_.size(); ++i) old_[i] = static_cast<char>('a' + i * 7 % 26);
    }

    ~Rewrite() override {
        // A run that a failed test left stopped.
        for (const pid_t pid : running_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        undoCase();
        fs::current_path(before_);
        fs::remove_all(folder_);
    }

    /// The host's command line, without a shell, for a run that a test stops or runs beside another: given the system's
    /// `faults`, as the fault library takes them, and run by `wrapper`, where there is one.
    pid_t spawnHost(const std::string& size, const std::string& out, const char* errors = "/dev/null",
                    const std::string& faults = "", const char* wrapper = nullptr) {
        std::vector<std::string> arguments = {HOST_PROGRAM, "run", "ramp.vornik", "--size", size, "--out", out};
        if (wrapper) arguments.insert(arguments.begin(), wrapper);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** pVariable = environ; *pVariable; ++pVariable) variables.emplace_back(*pVariable);
        if (!faults.empty()) {
            variables.insert(variables.end(), {"ASAN_OPTIONS=verify_asan_link_order=0", "LD_PRELOAD=" WRITE_FAULTS,
                                               "VORNIK_WRITE_FAULTS=" + faults});
        }
        std::vector<char*> envp;
        for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        // The host gets the signals' default actions, whatever the test program was given.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        running_.insert(pid);
        return pid;
    }

    /// Whether the run has ended, without taking its status.
    static bool hasEnded(pid_t pid) {
        siginfo_t ended{};
        return waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0;
    }

    /// Stops the host once its new file appears in `c`, which it writes until it renames it; nothing where the host
    /// ends first.
    static std::optional<fs::path> pauseMidWrite(pid_t pid) {
        while (!hasEnded(pid)) {
            for (const fs::directory_entry& entry : fs::directory_iterator("c")) {
                if (!entry.path().filename().string().starts_with(".vornik-")) continue;
                kill(pid, SIGSTOP);
                return entry.path();
            }
            std::this_thread::sleep_for(100us);
        }
        return std::nullopt;
    }

    int wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        running_.erase(pid);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }

    /// A fresh folder `c` with `t.npy` in it.
    void makeCase() {
        undoCase();
        fs::remove_all("c");
        fs::create_directory("c");
        fs::permissions("c", fs::perms(0755));
        write("c/t.npy", old_);
        fs::permissions("c/t.npy", fs::perms(0644));
    }

    /// What the host writes for an output of this size and kind, made once into a file of its own.
    std::string output(const std::string& size, const std::string& extension = ".npy",
                       const std::string& kernel = "noise.vornik") {
        const std::string name = "expected-" + kernel + "-" + size + extension;
        std::string& bytes = outputs_[name];
        if (bytes.empty()) {
            EXPECT_EQ(shell("'" HOST_PROGRAM "' run " + kernel + " --size " + size + " --out " + name), 0);
            bytes = read(name);
        }
        return bytes;
    }

    /// Every name under `c` and what it is, links not followed.
    static std::map<std::string, std::string> entries() {
        std::map<std::string, std::string> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator("c")) {
            entries[entry.path()] = entry.is_symlink()     ? "a link to " + fs::read_symlink(entry.path()).string()
                                    : entry.is_directory() ? "a folder"
                                                           : "a file";
        }
        return entries;
    }

    static std::string owners(const std::string& path) {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) return "missing";
        char text[64];
        std::snprintf(text, sizeof text, "%u:%u %o", status.st_uid, status.st_gid, status.st_mode & 07777);
        return text;
    }

    static void write(const std::string& path, const std::string& bytes) { std::ofstream(path) << bytes; }

    /// The file's flags, extended flags and project ID, where its file system keeps them.
    static std::string flags(const std::string& path) {
        // As the kernel's headers give them, which clash with the C library's for mounts.
        struct Extended {
            std::uint32_t flags, extentSize, extents, project, copyExtentSize;
            unsigned char unused[8];
        };
        constexpr unsigned long kGetFlags = _IOR('f', 1, long);
        constexpr unsigned long kGetExtended = _IOR('X', 31, Extended);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text;
        if (int flags = 0; ioctl(fd, kGetFlags, &flags) == 0) text += " flags " + std::to_string(flags);
        if (Extended extended{}; ioctl(fd, kGetExtended, &extended) == 0)
            text +=
                " extended flags " + std::to_string(extended.flags) + " project " + std::to_string(extended.project);
        close(fd);
        return text;
    }

    static std::string readStart(const std::string& path) {
        std::string bytes(8, '\0');
        std::ifstream(path).read(bytes.data(), bytes.size());
        return bytes;
    }

    static std::string read(const std::string& path) {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    /// Undoes what the cases mounted in their folder, the last first, and lets their append-only folders be removed.
    void undoCase() const {
        if (fs::exists(folder_ / "c")) shell("chattr -R -a '" + (folder_ / "c").string() + "' >/dev/null 2>&1");
        std::ifstream table("/proc/self/mounts");
        std::vector<std::string> points;
        for (std::string device, point, rest; table >> device >> point && std::getline(table, rest);)
            if (point.starts_with((folder_ / "c/").string())) points.push_back(point);
        for (auto point = points.rbegin(); point != points.rend(); ++point) umount2(point->c_str(), MNT_DETACH);
    }

    std::string old_;
    fs::path folder_;
    fs::path before_;
    std::map<std::string, std::string> outputs_;
    std::set<pid_t> running_;
};

/// A case of `KeepsTheOldFile`.
struct KeepCase {
    const char* what;
    std::string setUp;  ///< shell commands, run by the test's user in `c`
    std::string run;    ///< what runs the host in the shell, in place of `exec`
    std::string out;
    const char* size;
    int status;
    std::string errors;
    std::string target;  ///< the file that must hold the new output, or else the old bytes
    bool bNew;
    std::string owners;  ///< of the target afterwards, where it matters
    Needs needs = Needs::nothing;
};

void PrintTo(const KeepCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

std::vector<KeepCase> keepCases() {
    // Twenty folders of 200 characters and one more make a path of 4,090 characters, whose name fits.
    std::string deep;
    for (int i = 0; i < 20; ++i) deep += std::string(200, 'd') + '/';
    deep += std::string(64, 'e');
    const std::string kTrappedLimit = "trap '' XFSZ; ulimit -f 1; exec ";
    const std::string kNobody = "exec setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    const std::string kDisc = "mkdir disc && mount -t tmpfs -o size=1536k vornik disc && cp t.npy disc/";
    // Loop-mounted discs of a kind, left with this many kiB free.
    const auto loopDisc = [](const std::string& kind, const char* size) {
        return "truncate -s " + std::string(size) + " ../" + kind + ".img && mkfs." + kind + " -q ../" + kind +
               ".img >/dev/null && mkdir disc && mount -o loop ../" + kind + ".img disc";
    };
    const auto leaveFree = [](int kiB) {
        return " && sync && head -c $(( $(stat -f -c '%a*%S' disc) - " + std::to_string(kiB) +
               "*1024 )) /dev/zero >disc/fill && sync";
    };
    const std::string kFaults = "exec env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" WRITE_FAULTS
                                " VORNIK_WRITE_FAULTS=";
    const std::string kNoRoomForBoth = "the disc lacks room to keep the old file while the new one is written\n";

    return {
        {"through a link, past the size limit", "ln -s t.npy l.npy", kTrappedLimit, "l.npy", "64x64", 1,
         "vornik: cannot write l.npy: File too large\n", "t.npy", false, ours("644")},
        {"through a chain of links in two folders, past the size limit",
         "mkdir sub && ln -s ../t.npy sub/m.npy && ln -s sub/m.npy l.npy", kTrappedLimit, "l.npy", "64x64", 1,
         "vornik: cannot write l.npy: File too large\n", "t.npy", false, ""},
        {"through a dangling link, past the size limit", "ln -s gone.npy d.npy", kTrappedLimit, "d.npy", "64x64", 1,
         "vornik: cannot write d.npy: File too large\n", "t.npy", false, ""},
        {"through a dangling link, made as a plain create makes it", "mkdir sub && ln -s sub/new.npy d.npy", "",
         "d.npy", "64x64", 0, "", "sub/new.npy", true, ours("640")},
        {"past the size limit, untrapped", "", "ulimit -f 1; exec ", "t.npy", "64x64", 1,
         "vornik: cannot write t.npy: File too large\n", "t.npy", false, ours("644")},
        {"past the size limit, untrapped, as a picture, whose size is known only once it is made", "cp t.npy t.png",
         "ulimit -f 1; exec ", "t.png", "64x64", 1, "vornik: cannot write t.png: File too large\n", "t.png", false, ""},
        {"of two names, past the size limit", "ln t.npy twin.npy", kTrappedLimit, "twin.npy", "64x64", 1,
         "vornik: cannot write twin.npy: File too large\n", "t.npy", false, ""},
        {"of another user, by root", "chown 65534:100 t.npy && chmod 640 t.npy", "", "t.npy", "64x64", 0, "", "t.npy",
         true, "65534:100 640", Needs::anotherOwner},
        {"that the user may not write", "chmod 777 . && chmod 444 t.npy", kNobody, "t.npy", "64x64", 1,
         "vornik: cannot write t.npy: Permission denied\n", "t.npy", false, ours("444"), Needs::anotherUser},
        {"in a folder that the user may not write", "chmod 666 t.npy", kNobody, "t.npy", "64x64", 0, "", "t.npy", true,
         ours("666"), Needs::anotherUser},
        {"of another user in a sticky folder, which refuses the rename", "chmod 1777 . && chmod 666 t.npy", kNobody,
         "t.npy", "64x64", 0, "", "t.npy", true, ours("666"), Needs::anotherUser},
        {"of root's, of a group that the user belongs to", "chmod 777 . && chgrp 100 t.npy && chmod 664 t.npy",
         "exec setpriv --reuid=nobody --regid=nogroup --groups=100 ", "t.npy", "64x64", 0, "", "t.npy", true,
         std::to_string(geteuid()) + ":100 664", Needs::anotherUser},
        {"on a disc with room for one copy and not two", kDisc, "", "disc/t.npy", "256x256", 0, "", "disc/t.npy", true,
         "", Needs::mounts},
        {"of two names, past the size limit, as a picture, whose size is known only once it is made",
         "ln t.npy twin.png", kTrappedLimit, "twin.png", "64x64", 1, "vornik: cannot write twin.png: File too large\n",
         "t.npy", false, ""},
        {"on a disc with room for one copy and not two, as a picture, which finds it out midway",
         kDisc + " && mv disc/t.npy disc/t.png", "", "disc/t.png", "512x512", 0, "", "disc/t.png", true, "", Needs::mounts},
        {"of two names, sparse and longer than the disc holds, which a plain write writes over",
         kDisc + " && truncate -s 1G disc/t.npy && ln disc/t.npy disc/twin.npy", "", "disc/twin.npy", "64x64", 0, "",
         "disc/t.npy", true, "", Needs::mounts},
        {"through a link, past the room on the disc", kDisc + " && ln -s disc/t.npy l.npy", "", "l.npy", "512x256", 1,
         "vornik: cannot write l.npy: " + kNoRoomForBoth, "disc/t.npy", false, "", Needs::mounts},
        // A reservation that fails keeps what it got there, until the file is cut.
        {"on an ext4 disc with less room than the new bytes past the old end",
         "truncate -s 32M ../ext4.img && mkfs.ext4 -q -m 0 ../ext4.img && mkdir disc && mount -o loop ../ext4.img disc && "
         "cp t.npy disc/" + leaveFree(2048),
         "", "disc/t.npy", "512x512", 1, "vornik: cannot write disc/t.npy: " + kNoRoomForBoth, "disc/t.npy", false, "",
         Needs::ext4},
        {"on an XFS disc with less room than the new bytes past the old end",
         loopDisc("xfs", "300M") + " && cp t.npy disc/" + leaveFree(8192), "", "disc/t.npy", "2048x2048", 1,
         "vornik: cannot write disc/t.npy: " + kNoRoomForBoth, "disc/t.npy", false, "", Needs::xfs},
        // An exchange that fails for another reason than those that call for a write in place leaves the old file.
        {"whose exchange with the new file fails", "", kFaults + "renameat2#1=EIO ", "t.npy", "64x64", 1,
         "vornik: cannot write t.npy: Input/output error\n", "t.npy", false, ours("644")},
        // The stop waits until the old file is gone from the new file's former name.
        {"stopped as the names are exchanged", "", kFaults + "renameat2#1=SIGTERM ", "t.npy", "64x64", 128 + SIGTERM,
         "", "t.npy", true, ours("644")},
        {"mounted in its place, which refuses the rename", "cp t.npy s.npy && mount --bind s.npy t.npy", "", "t.npy",
         "64x64", 0, "", "t.npy", true, "", Needs::mounts},
        // The new file, whole beside the old one, gives its room back as its bytes go over the old ones.
        {"mounted in its place, on a disc with room for one copy of the new bytes",
         "mkdir disc && mount -t tmpfs -o size=7m vornik disc && cp t.npy disc/ && cp t.npy disc/s.npy && "
         "mount --bind disc/s.npy disc/t.npy",
         "", "disc/t.npy", "512x512", 0, "", "disc/t.npy", true, "", Needs::mounts},
        // The same where a reservation that fails keeps what it got, until the file is cut.
        {"mounted in its place, on an ext4 disc with room for one copy of the new bytes",
         "truncate -s 32M ../ext4.img && mkfs.ext4 -q -m 0 ../ext4.img && mkdir disc && "
         "mount -o loop ../ext4.img disc && cp t.npy disc/ && cp t.npy disc/s.npy && "
         "mount --bind disc/s.npy disc/t.npy && sync && "
         "head -c $(( $(stat -f -c '%a*%S' disc) - 6*1024*1024 )) /dev/zero >disc/fill && sync",
         "", "disc/t.npy", "512x512", 0, "", "disc/t.npy", true, "", Needs::ext4},
        // Root may take the blocks that the disc keeps back from other users, as a plain write by root does.
        {"mounted in its place, on an ext4 disc with room for one copy of the new bytes in root's reserve",
         "truncate -s 64M ../ext4.img && mkfs.ext4 -q -m 25 ../ext4.img && mkdir disc && "
         "mount -o loop ../ext4.img disc && cp t.npy disc/ && cp t.npy disc/s.npy && "
         "mount --bind disc/s.npy disc/t.npy && sync && "
         "head -c $(( $(stat -f -c '%f*%S' disc) - 6*1024*1024 )) /dev/zero >disc/fill && sync",
         "", "disc/t.npy", "512x512", 0, "", "disc/t.npy", true, "", Needs::ext4},
        // The new file, whole beside the old one, cannot give its room back before the disc has the new blocks: a
        // plain write fits, but a write over the old file could stop midway, whatever the disc's count of free blocks.
        {"mounted in its place, on a copy-on-write disc with room for the new file and not for a copy of it",
         loopDisc("btrfs", "128M") + " && cp t.npy disc/ && cp t.npy disc/s.npy && mount --bind disc/s.npy disc/t.npy" +
             leaveFree(6144),
         "", "disc/t.npy", "512x512", 1, "vornik: cannot write disc/t.npy: " + kNoRoomForBoth, "disc/t.npy", false,
         "", Needs::btrfs},
        // Written as the bytes come, as the host's own name, which is all that the file takes of them.
        {"that the kernel makes up, through a link", "ln -s /proc/self/comm comm.npy", "", "comm.npy", "64x64", 0, "",
         "t.npy", false, ""},
        {"at the end of a long path", "mkdir -p " + deep + " && cp t.npy " + deep, "", deep + "/t.npy", "64x64", 0, "",
         deep + "/t.npy", true, ours("644")},
        // Each block written over takes a new one there, which no reservation of the old file's room gives.
        {"of two names, on a copy-on-write disc without room for a second copy",
         loopDisc("btrfs", "128M") + " && cp t.npy disc/ && ln disc/t.npy disc/twin.npy" + leaveFree(512), "",
         "disc/twin.npy", "256x256", 1, "vornik: cannot write disc/twin.npy: " + kNoRoomForBoth, "disc/t.npy", false,
         "", Needs::btrfs},
        // Room for the new bytes, but not for the file system's records of their new blocks besides.
        {"of two names, on a copy-on-write disc with room for a second copy and not its records",
         loopDisc("btrfs", "128M") + " && cp t.npy disc/ && ln disc/t.npy disc/twin.npy" + leaveFree(1536), "",
         "disc/twin.npy", "256x256", 1, "vornik: cannot write disc/twin.npy: " + kNoRoomForBoth, "disc/t.npy", false,
         "", Needs::btrfs},
        // The room for the copy is reserved for a while and given back before a byte is written over.
        {"of two names, on a copy-on-write disc with room for a second copy and its records",
         loopDisc("btrfs", "128M") + " && cp t.npy disc/ && ln disc/t.npy disc/twin.npy" + leaveFree(2560), "",
         "disc/twin.npy", "256x256", 0, "", "disc/t.npy", true, "", Needs::btrfs},
        // A disc that cannot reserve room: the holes of the old file take room when they are written.
        {"of two names, sparse, on a disc that cannot reserve room for its holes",
         loopDisc("ext2", "16M") +
             " && printf OLD >disc/t.npy && truncate -s 8M disc/t.npy && ln disc/t.npy disc/twin.npy" + leaveFree(2048),
         "", "disc/twin.npy", "512x512", 1, "vornik: cannot write disc/twin.npy: " + kNoRoomForBoth, "disc/t.npy",
         false, "", Needs::ext2},
        {"of two names, locked by another program, past the size limit",
         "ln t.npy twin.npy && { flock t.npy sleep 3 >/dev/null 2>&1 & } && while flock -n t.npy true; do :; done",
         kTrappedLimit, "twin.npy", "64x64", 1, "vornik: cannot write twin.npy: File too large\n", "t.npy", false, ""},
    };
}

class KeepsTheOldFile : public Rewrite, public testing::WithParamInterface<KeepCase> {};

TEST_P(KeepsTheOldFile, UntilTheNewIsWholeAndWritesOnlyWhatTheUserMay) {
    const auto& [what, setUp, run, out, size, status, errors, target, bNew, targetOwners, needs] = GetParam();
    if (const std::string missing = whatIsMissing(needs); !missing.empty()) GTEST_SKIP() << missing;
    makeCase();
    ASSERT_EQ(shell("cd c && " + (setUp.empty() ? "true" : setUp)), 0) << what;
    const std::map<std::string, std::string> before = entries();
    const std::string targetBefore = bNew ? "" : read("c/" + target);
    // A refusal leaves no room taken past the end of an old file without holes, where no one would see it; the file
    // system may take a block or two for its records.
    const auto blocks = [](const std::string& path) {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_blocks : -1;
    };
    const blkcnt_t blocksBefore = bNew ? 0 : blocks("c/" + target);
    const bool bWhole = !bNew && static_cast<std::uintmax_t>(blocksBefore) * 512 >= targetBefore.size();
    // The host takes the shell's place, so that the shell does not report a signal where the host's errors go.
    EXPECT_EQ(shell("cd c && umask 027 && " + (run.empty() ? "exec " : run) +
                    "'" HOST_PROGRAM "' run ../noise.vornik --size " + size + " --out " + out + " 2>../stderr"),
              status)
        << what;
    EXPECT_EQ(read("stderr"), errors) << what;
    EXPECT_TRUE(read("c/" + target) == (bNew ? output(size, out.substr(out.size() - 4)) : targetBefore)) << what;
    if (bWhole) {
        EXPECT_LE(blocks("c/" + target), blocksBefore + 16) << what;
    }
    // Nothing appears but a file that was asked for, and every link stays as it was.
    std::map<std::string, std::string> after = entries();
    if (bNew && !before.contains("c/" + target)) after.erase("c/" + target);
    EXPECT_EQ(after, before) << what;
    if (!targetOwners.empty()) {
        EXPECT_EQ(owners("c/" + target), targetOwners) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Rewrite, KeepsTheOldFile, testing::ValuesIn(keepCases()),
                         [](const auto& info) { return caseName(info.param.what); });

/// The kernel's protections of links and files in shared folders, switched on for a while where the test may, and
/// given back as they were.
class SharedFolderProtections {
public:
    SharedFolderProtections() {
        // Cases that run at once in other processes would otherwise give back the settings under each other.
        flock(lock_.get(), LOCK_EX);
        for (const char* setting : kSettings) {
            std::ifstream(setting) >> before_[setting];
            bOn_ = std::ofstream(setting) << "1" && bOn_;
        }
    }
    ~SharedFolderProtections() {
        for (const char* setting : kSettings) std::ofstream(setting) << before_[setting];
    }

    bool on() const { return bOn_; }

private:
    static constexpr const char* kSettings[] = {"/proc/sys/fs/protected_symlinks", "/proc/sys/fs/protected_regular"};
    struct Lock {
        int fd = open((fs::temp_directory_path() / "vornik-protections.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ~Lock() { close(fd); }
        int get() const { return fd; }
    } lock_;
    std::map<std::string, std::string> before_;
    bool bOn_ = true;
};

/// A case of `LeavesWhatAPlainWriteLeaves`.
struct PlainCase {
    const char* what;
    std::string setUp;  ///< shell commands, run by the test's user in `c`
    bool bNobody;       ///< whether the write is another user's than the test's
    std::string out;
    const char* faults = "";  ///< that the system gives the host's run, each of which must fire
    const char* size = "64x64";
    Needs needs = Needs::nothing;
};

void PrintTo(const PlainCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

const std::string kAsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

std::vector<PlainCase> plainCases() {
    const std::string kXfs =
        "image=$(mktemp -p .. xfs-XXXXXX) && truncate -s 300M $image && mkfs.xfs -q $image && "
        "mkdir x && mount -o loop $image x && cp t.npy x/";
    return {
        {"through another user's link in a shared folder, to root's file",
         "mkdir -m 1777 pub && " + kAsNobody + "ln -s ../t.npy pub/out.npy", false, "pub/out.npy", "", "64x64",
         Needs::protections},
        {"of another user's, mode 0666, in a shared folder",
         "mkdir -m 1777 pub && " + kAsNobody + "sh -c 'cp t.npy pub/out.npy && chmod 666 pub/out.npy'", false,
         "pub/out.npy", "", "64x64", Needs::protections},
        {"new, in a folder whose default ACL gives others nothing",
         "mkdir acl && setfacl -d -m u::rw-,g::r--,o::---,u:65534:rw- acl", false, "acl/new.npy"},
        {"with an ACL", "setfacl -m u:65534:rw-,g::r--,m::rw- t.npy", false, "t.npy"},
        {"without an ACL, in a folder with a default ACL", "setfacl -d -m u:65534:rw- .", false, "t.npy"},
        {"of the user's, of a group that he is not in", "chmod 777 . && chown 65534:50 t.npy && chmod 640 t.npy", true,
         "t.npy"},
        {"of the user's, with its set-id bits", "chmod 777 . && chown 65534:65534 t.npy && chmod 6755 t.npy", true,
         "t.npy"},
        {"of root's, in a folder that the user may write", "chmod 777 . && chmod 666 t.npy", true, "t.npy"},
        {"of another user's, whose chown the system fails", "chown 65534:100 t.npy", false, "t.npy", "fchown=EIO",
         "64x64", Needs::anotherOwner},
        {"in an append-only folder", "mkdir ao && cp t.npy ao/ && chattr +a ao", false, "ao/t.npy", "", "64x64",
         Needs::appendOnly},
        {"new, in an append-only folder", "mkdir ao && chattr +a ao", false, "ao/new.npy", "", "64x64", Needs::appendOnly},
        // The first piece finds no room for the new file on a disc that cannot reserve it; a row of 1 MiB comes
        // with the turn to the old file.
        {"on a disc that fills as the new file is written", "true", false, "t.npy",
         "fallocate=EOPNOTSUPP pwrite#1=ENOSPC", "65536x3"},
        // The turn comes after a piece is in the new file: what it holds comes back, and goes from the start.
        {"on a disc that fills midway through the new file", "true", false, "t.npy",
         "fallocate=EOPNOTSUPP pwrite#2=ENOSPC", "65536x3"},
        {"with flags", "chattr +du t.npy", false, "t.npy"},
        // Given to the new file before it is written, the flag does not turn the road once the disc is full.
        {"with a flag, on a disc with room for one copy of the new bytes",
         "truncate -s 32M ../ext4.img && mkfs.ext4 -q -m 0 ../ext4.img && mkdir disc && "
         "mount -o loop ../ext4.img disc && cp t.npy disc/ && chattr +u disc/t.npy && sync && "
         "head -c $(( $(stat -f -c '%a*%S' disc) - 4200*1024 )) /dev/zero >disc/fill && sync",
         false, "disc/t.npy", "", "512x512", Needs::ext4},
        {"with a project ID and extended flags", kXfs + " && xfs_io -c 'chproj 42' -c 'chattr +f' x/t.npy", false,
         "x/t.npy", "", "64x64", Needs::xfs},
    };
}

class LeavesWhatAPlainWriteLeaves : public Rewrite, public testing::WithParamInterface<PlainCase> {};

// The host writes where a plain write of the same bytes, by the same user, would be let through, and leaves what it
// leaves: the refusal and its reason, the names in the folder, their owners, modes and ACLs, and the bytes.
TEST_P(LeavesWhatAPlainWriteLeaves, ForEachFileAndUser) {
    const auto& [what, setUp, bNobody, out, faults, size, needs] = GetParam();
    if (const std::string missing = whatIsMissing(bNobody ? Needs::anotherUser : needs); !missing.empty())
        GTEST_SKIP() << missing;
    if (const std::string missing = whatIsMissing(needs); !missing.empty()) GTEST_SKIP() << missing;
    std::optional<SharedFolderProtections> pProtections;
    if (needs == Needs::protections && !pProtections.emplace().on())
        GTEST_SKIP() << "the kernel's protections of shared folders may not be set";
    // Every name under `c`, what it is, its owners and ACL, and the bytes of each file.
    const auto folder = [&] {
        std::string text;
        for (const auto& [name, kind] : entries()) {
            text += name + ": " + kind;
            if (kind == "a file") {
                const std::string bytes = read(name);
                text += bytes == old_           ? " of the old bytes"
                        : bytes == output(size) ? " of the new bytes"
                                                : " of others";
                text += flags(name);
            }
            text += '\n';
        }
        // Name by name, as the order in which a folder lists its names may change with a new file.
        std::system("cd c && getfacl -Ppn . >../acls 2>&1");
        text += read("acls");
        for (const auto& [name, kind] : entries()) {
            std::system(("getfacl -Ppn '" + name + "' >acls 2>&1").c_str());
            text += read("acls");
        }
        return text;
    };
    // What a write said: nothing, or its reason for refusing.
    const auto refusal = [&] {
        const std::string errors = read("stderr");
        const std::size_t colon = errors.rfind(": ");
        return colon == std::string::npos ? errors : "refused: " + errors.substr(colon + 2);
    };
    const std::string user = bNobody ? "exec " + kAsNobody : "exec ";
    const std::string fresh = (folder_ / ("expected-noise.vornik-" + std::string(size) + ".npy")).string();
    output(size);
    makeCase();
    ASSERT_EQ(shell("cd c && " + setUp), 0);
    shell("cd c && umask 027 && " + user + "sh -c 'cat " + fresh + " > " + out + "' 2>../stderr");
    const std::string plain = refusal() + folder();

    makeCase();
    ASSERT_EQ(shell("cd c && " + setUp), 0);
    const fs::path fired = folder_ / "fired";
    write(fired, "");
    fs::permissions(fired, fs::perms(0666));
    shell("cd c && umask 027 && " + user +
          "env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" WRITE_FAULTS " VORNIK_WRITE_FAULTS='" + faults +
          "' VORNIK_WRITE_FAULTS_FIRED=" + fired.string() + " '" HOST_PROGRAM "' run ../noise.vornik --size " + size +
          " --out " + out + " 2>../stderr");
    EXPECT_EQ(refusal() + folder(), plain);
    // A fault that did not fire tested nothing.
    const std::string firedFaults = read(fired);
    for (std::string_view rest = faults; !rest.empty();) {
        const std::string fault(rest.substr(0, rest.find(' ')));
        rest.remove_prefix(std::min(rest.size(), fault.size() + 1));
        EXPECT_NE(firedFaults.find(fault + "\n"), std::string::npos) << fault << " did not fire";
    }
}

INSTANTIATE_TEST_SUITE_P(Rewrite, LeavesWhatAPlainWriteLeaves, testing::ValuesIn(plainCases()),
                         [](const auto& info) { return caseName(info.param.what); });

// A fault that the tests' library of the system's failures cannot give ends the run before it starts, so that a case
// that asks for it does not pass having tried nothing.
TEST_F(Rewrite, TheFaultLibraryRefusesWhatItCannotGive) {
    for (const char* fault : {"fchown=EWHATEVER", "chmod=EIO", "pwrite#x=EIO", "pwrite#0=EIO", "pwrite"}) {
        makeCase();
        const std::string faults = std::string("fchown=EIO ") + fault;
        EXPECT_EQ(wait(spawnHost("64x64", "c/t.npy", "stderr", faults)), 125) << fault;
        EXPECT_EQ(read("stderr"), "write faults: cannot give " + std::string(fault) + "\n");
        EXPECT_TRUE(read("c/t.npy") == old_) << fault;
    }
}

// A file that the host already holds open, as its standard output, is written where it stands, so that what else goes
// to that output lands in the same file, as after a plain write.
TEST_F(Rewrite, WritesItsOwnStandardOutputWhereItStands) {
    for (const char* link : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        makeCase();
        fs::create_symlink(link, "c/out.npy");
        EXPECT_EQ(
            shell("cd c && { '" HOST_PROGRAM "' run ../ramp.vornik --size 64x64 --out out.npy && echo done; } >>t.npy"),
            0)
            << link;
        EXPECT_TRUE(read("c/t.npy") == output("64x64", ".npy", "ramp.vornik") + "done\n") << link;
        EXPECT_EQ(entries().size(), 2) << link;
    }
}

// A run may be stopped while it writes: the new file, which only its owner may read meanwhile, goes with it.
TEST_F(Rewrite, AStoppedRunLeavesTheOldFileAndNoOther) {
    // Of the signals that stop a run, some leave a core by default.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGALRM}) {
        makeCase();
        const std::map<std::string, std::string> before = entries();
        const pid_t pid = spawnHost("2048x2048", "c/t.npy");
        const std::optional<fs::path> newFile = pauseMidWrite(pid);
        ASSERT_TRUE(newFile) << "no new file appeared beside the target";
        EXPECT_EQ(owners(*newFile), ours("600")) << strsignal(signal);
        kill(pid, signal);
        kill(pid, SIGCONT);
        EXPECT_EQ(wait(pid), 128 + signal) << strsignal(signal);
        EXPECT_EQ(entries(), before) << strsignal(signal);
        EXPECT_TRUE(read("c/t.npy") == old_) << strsignal(signal);
    }
}

// Over a file of two names, which is written where it stands, a stop waits until the new bytes are all in.
TEST_F(Rewrite, AStopInPlaceLeavesTheNewFileWhole) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const std::string expected = output("2048x2048", ".npy", "ramp.vornik");
    for (const int signal : {SIGQUIT, SIGUSR1}) {
        makeCase();
        fs::create_hard_link("c/t.npy", "c/twin.npy");
        const std::map<std::string, std::string> before = entries();
        const pid_t pid = spawnHost("2048x2048", "c/twin.npy");
        // Stopped once the first of the new bytes are in.
        siginfo_t ended{};
        while (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0 &&
               !readStart("c/t.npy").starts_with("\x93NUMPY"))
            std::this_thread::sleep_for(100us);
        kill(pid, SIGSTOP);
        kill(pid, signal);
        kill(pid, SIGCONT);
        EXPECT_EQ(wait(pid), 128 + signal) << strsignal(signal);
        EXPECT_EQ(entries(), before) << strsignal(signal);
        EXPECT_TRUE(read("c/t.npy") == expected) << strsignal(signal);
    }

    // Where the disc cannot reserve room, zeros make the old file as long as the new one before a new byte is in: a
    // stop that comes as they are written waits too.
    makeCase();
    fs::create_hard_link("c/t.npy", "c/twin.npy");
    const std::map<std::string, std::string> before = entries();
    EXPECT_EQ(shell("exec env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" WRITE_FAULTS
                    " VORNIK_WRITE_FAULTS='fallocate=EOPNOTSUPP posix_fallocate=SIGTERM' '" HOST_PROGRAM
                    "' run ramp.vornik --size 2048x2048 --out c/twin.npy"),
              128 + SIGTERM);
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(read("c/t.npy") == expected);
}

// A lock that another program holds on a file to be written in place, or on the folder whose names are to be
// exchanged, is waited for, and said so once; a stop meanwhile leaves the file as it was.
TEST_F(Rewrite, SaysThatItWaitsForAnotherProgramsLock) {
    const struct {
        const char* out;
        const char* locked;  ///< that another program holds a reader's lock on, as a program that copies it might
        std::string message;
    } kCases[] = {
        {"c/twin.npy", "c/t.npy", "vornik: c/twin.npy is locked by another program; waiting for it\n"},
        {"c/t.npy", "c", "vornik: the folder of c/t.npy is locked by another program; waiting for it\n"},
    };
    for (const auto& [out, locked, message] : kCases) {
        SCOPED_TRACE(out);
        makeCase();
        if (std::string_view(out) == "c/twin.npy") fs::create_hard_link("c/t.npy", "c/twin.npy");
        const std::map<std::string, std::string> before = entries();
        for (const bool bStopped : {true, false}) {
            const int reader = open(locked, O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(reader, LOCK_SH), 0);
            const pid_t pid = spawnHost("64x64", out, "stderr");
            // The whole line, however the run is cut short on a busy processor.
            for (int i = 0; i < 20000 && !read("stderr").ends_with('\n'); ++i) std::this_thread::sleep_for(1ms);
            EXPECT_EQ(read("stderr"), message);
            EXPECT_TRUE(read("c/t.npy") == old_);
            if (bStopped) kill(pid, SIGINT);
            close(reader);
            EXPECT_EQ(wait(pid), bStopped ? 128 + SIGINT : 0);
            EXPECT_EQ(read("stderr"), message);
            EXPECT_TRUE(read("c/t.npy") == (bStopped ? old_ : output("64x64", ".npy", "ramp.vornik")));
            EXPECT_EQ(entries(), before);
        }
    }
}

// Runs that write one file at once, through a link or not, leave one run's whole file: at worst, one writes all of
// its file while the other is midway, and otherwise as they come. The one midway then finds the name holding another
// file than the one it opened, and leaves it, as a plain write goes on writing the file that it opened.
TEST_F(Rewrite, RunsAtOnceLeaveOneRunsWholeFile) {
    const std::string kSizes[] = {"1024x1024", "400x400", "401x400"};
    std::map<std::string, std::string> outputs;
    for (const std::string& size : kSizes) outputs[size] = output(size, ".npy", "ramp.vornik");
    makeCase();
    fs::create_symlink("t.npy", "c/l.npy");
    for (const char* out : {"c/l.npy", "c/t.npy"}) {
        const pid_t paused = spawnHost(kSizes[0], out);
        ASSERT_TRUE(pauseMidWrite(paused)) << "no new file appeared beside the target";
        EXPECT_EQ(wait(spawnHost(kSizes[1], out)), 0);
        EXPECT_TRUE(read("c/t.npy") == outputs[kSizes[1]]) << out;
        kill(paused, SIGCONT);
        EXPECT_EQ(wait(paused), 0);
        EXPECT_TRUE(read("c/t.npy") == outputs[kSizes[1]]) << out;
    }
    for (int round = 0; round < 8; ++round) {
        const std::string out = round % 2 ? "c/l.npy" : "c/t.npy";
        const pid_t first = spawnHost(kSizes[1], out);
        const pid_t second = spawnHost(kSizes[2], out);
        EXPECT_EQ(wait(first), 0);
        EXPECT_EQ(wait(second), 0);
        const std::string result = read("c/t.npy");
        EXPECT_TRUE(result == outputs[kSizes[1]] || result == outputs[kSizes[2]])
            << "round " << round << " through " << out;
    }
    EXPECT_TRUE(fs::is_symlink("c/l.npy"));
    EXPECT_EQ(entries().size(), 2) << testing::PrintToString(entries());

    // A file of two names is written where it stands, by one run at a time.
    fs::create_hard_link("c/t.npy", "c/twin.npy");
    for (int round = 0; round < 16; ++round) {
        const pid_t first = spawnHost(kSizes[1], "c/t.npy");
        const pid_t second = spawnHost(kSizes[2], "c/twin.npy");
        EXPECT_EQ(wait(first), 0);
        EXPECT_EQ(wait(second), 0);
        const std::string result = read("c/t.npy");
        EXPECT_TRUE(result == outputs[kSizes[1]] || result == outputs[kSizes[2]]) << "round " << round << " in place";
    }
    EXPECT_EQ(fs::hard_link_count("c/t.npy"), 2);
}

// Runs that replace one file exchange the names one at a time: a run that waits for another's exchange then finds the
// name holding that run's whole file, and leaves it, rather than taking it for a file that another program put there.
TEST_F(Rewrite, RunsExchangeTheNamesOneAtATime) {
    const std::string held = output("2048x2048", ".npy", "ramp.vornik");
    const std::string other = output("64x64", ".npy", "ramp.vornik");
    makeCase();
    const pid_t first = spawnHost("2048x2048", "c/t.npy", "/dev/null", "renameat2#1=hold");
    while (!fs::exists("held-renameat2") && !hasEnded(first)) std::this_thread::sleep_for(100us);
    ASSERT_TRUE(fs::exists("held-renameat2")) << "the run ended before its exchange";
    const pid_t second = spawnHost("64x64", "c/t.npy");
    // Whether the second run waits for a lock, as the system lists those who wait.
    const auto waitsForALock = [&] {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            std::istringstream words(line);
            std::string number, arrow, kind, mode, access;
            pid_t pid = 0;
            if (words >> number >> arrow >> kind >> mode >> access >> pid && arrow == "->" && pid == second) return true;
        }
        return false;
    };
    while (!hasEnded(second) && !waitsForALock()) std::this_thread::sleep_for(100us);
    fs::remove("held-renameat2");
    EXPECT_EQ(wait(first), 0);
    EXPECT_EQ(wait(second), 0);
    const std::string result = read("c/t.npy");
    EXPECT_TRUE(result == held || result == other);
    EXPECT_EQ(entries().size(), 1) << testing::PrintToString(entries());
}

// A signal that was ignored when the host started stays ignored: under nohup a hang-up does not end a write.
TEST_F(Rewrite, ASignalIgnoredAtTheStartStaysIgnored) {
    makeCase();
    const pid_t pid = spawnHost("2048x2048", "c/t.npy", "/dev/null", "", "nohup");
    ASSERT_TRUE(pauseMidWrite(pid)) << "no new file appeared beside the target";
    kill(pid, SIGHUP);
    kill(pid, SIGCONT);
    EXPECT_EQ(wait(pid), 0);
    EXPECT_TRUE(read("c/t.npy") == output("2048x2048", ".npy", "ramp.vornik"));
}

/// A case of `WhatAnotherProgramDoesMeanwhileStays`.
struct MeanwhileCase {
    const char* what;
    std::string setUp;      ///< shell commands, run by the test's user in `c`
    std::string out;        ///< of A, in `c`
    std::string faults;     ///< that the system gives A
    bool bStopped;          ///< whether A is stopped once it is held
    std::string meanwhile;  ///< shell commands, run by the test's user in `c`
    /// The files that A may touch, and whose bytes they hold after: A's, B's (the one that `meanwhile` runs), the old
    /// ones, or those that `meanwhile` wrote; none, for a name that is gone, or "-> NAME" for a link to NAME. A name
    /// that ends in `*` stands for the one name that starts so.
    std::map<std::string, std::set<std::string>> after;
    Needs needs = Needs::nothing;
    int status = 0;  ///< of A, where it is not stopped
    std::string errors = "";  ///< what A says on standard error
};

void PrintTo(const MeanwhileCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

std::vector<MeanwhileCase> meanwhileCases() {
    const std::string kRunB = "'" HOST_PROGRAM "' run ../ramp.vornik --size 64x64 --out ";
    // Where a stop removes a file, and where a draft takes a name.
    const std::string kRemovals = " unlinkat=hold renameat2=hold";
    // The draft that A writes beside the old file, moved away by another program, which puts a file of its own in its
    // place.
    const std::string kTakeDraft = "d=$(ls -A | grep '^[.]vornik-') && mv $d ../taken && echo other >$d";
    // Another program's file, moved to the name that the draft had.
    const std::string kPutAtDraft = "d=$(ls -A | grep '^[.]vornik-') && echo other >x && mv x $d";
    return {
        {"a stop of a run writing a free name, which another run writes meanwhile",
         "",
         "new.npy",
         "pwrite#2=hold" + kRemovals,
         true,
         kRunB + "new.npy",
         {{"new.npy", {"B"}}}},
        {"the same, in a folder that holds no files without a name",
         "",
         "new.npy",
         "tmpfile=EOPNOTSUPP pwrite#2=hold" + kRemovals,
         true,
         kRunB + "new.npy",
         {{"new.npy", {"B"}}}},
        {"another program looking for a free name, in a folder that holds no files without a name",
         "",
         "new.npy",
         "tmpfile=EOPNOTSUPP pwrite#2=hold",
         false,
         "test ! -e new.npy",
         {{"new.npy", {"A"}}}},
        // Longer than the new one, so that only a write over it that cuts it leaves the new bytes alone.
        {"another program moving the old file away and writing one of its own in its place",
         "truncate -s 80M t.npy",
         "t.npy",
         "renameat2#1=hold",
         false,
         "mv t.npy moved.npy && echo other >t.npy",
         {{"t.npy", {"other"}}, {"moved.npy", {"A"}}}},
        {"another program moving the new file away and putting one of its own in its place",
         "",
         "t.npy",
         "renameat2#1=hold",
         false,
         kTakeDraft,
         {{"t.npy", {"A"}}, {".vornik-*", {"other"}}}},
        {"another program linking the old file",
         "",
         "t.npy",
         "renameat2#1=hold",
         false,
         "ln t.npy twin.npy",
         {{"t.npy", {"A"}}, {"twin.npy", {"A"}}}},
        // Once the names are exchanged, the write is done: what another program does then stays, as after a plain
        // write, and the old file goes from the new file's former name only where it is still there.
        {"another program moving its own file to the name just after the exchange",
         "",
         "t.npy",
         "renameat2#1=hold-after",
         false,
         "echo other >x && mv x t.npy",
         {{"t.npy", {"other"}}}},
        {"another program removing the name just after the exchange", "", "t.npy", "renameat2#1=hold-after", false,
         "rm t.npy", {{"t.npy", {}}}},
        {"another program moving its own file to the new file's former name just after the exchange",
         "",
         "t.npy",
         "renameat2#1=hold-after",
         false,
         kPutAtDraft,
         {{"t.npy", {"A"}}, {".vornik-*", {"other"}}}},
        {"another program moving its own file to the new file's former name as the old file is removed from it",
         "",
         "t.npy",
         "renameat2#2=hold",
         false,
         kPutAtDraft,
         {{"t.npy", {"A"}}, {".vornik-*", {"other"}}}},
        {"another program moving the old file away from the new file's former name just after the exchange",
         "",
         "t.npy",
         "renameat2#1=hold-after",
         false,
         "mv $(ls -A | grep '^[.]vornik-') moved.npy",
         {{"t.npy", {"A"}}, {"moved.npy", {"old"}}}},
        // A kill of the host at a rename that it need not make would leave the other program's file under another
        // name.
        {"another program moving the new file away and putting one of its own in its place, and a kill at a later rename",
         "",
         "t.npy",
         "renameat2#1=hold renameat2#3=SIGKILL",
         false,
         kTakeDraft,
         {{"t.npy", {"A"}}, {".vornik-*", {"other"}}}},
        // The host looks at the draft's name before the exchange, which a kill there would leave made.
        {"another program moving the new file away before the host looks, and a kill at an exchange",
         "",
         "t.npy",
         "fsync#1=hold renameat2#1=SIGKILL",
         false,
         kTakeDraft,
         {{"t.npy", {"A"}}, {".vornik-*", {"other"}}}},
        // A link made before the host looks for links keeps it from exchanging the names at all: it renames only to
        // remove the new file, so that a kill at a second rename does not come.
        {"another program linking the old file before the host looks, and a kill at a second rename",
         "",
         "t.npy",
         "fsync#1=hold renameat2#2=SIGKILL",
         false,
         "ln t.npy twin.npy",
         {{"t.npy", {"A"}}, {"twin.npy", {"A"}}}},
        // A plain create, made at the start, would have written its own file; it would not follow a link put there.
        {"another program putting a link at a free name as the new file gets it",
         "echo victim >victim.npy",
         "new.npy",
         "linkat#1=hold",
         false,
         "ln -s victim.npy x && mv x new.npy",
         {{"new.npy", {"-> victim.npy"}}, {"victim.npy", {"victim"}}},
         Needs::nothing,
         1,
         "vornik: cannot write c/new.npy: File exists\n"},
        {"another program putting a link at a free name, in a folder that holds no files without a name",
         "echo victim >victim.npy",
         "new.npy",
         "tmpfile=EOPNOTSUPP linkat#1=hold",
         false,
         "ln -s victim.npy x && mv x new.npy",
         {{"new.npy", {"-> victim.npy"}}, {"victim.npy", {"victim"}}},
         Needs::nothing,
         1,
         "vornik: cannot write c/new.npy: File exists\n"},
        // The new file of a free name, in a folder that holds no files without a name, gets the name through its
        // descriptor, whatever another program has put under its own name; that name goes only where it still
        // names the new file.
        {"another program moving the new file of a free name away and putting one of its own in its place, in a "
         "folder that holds no files without a name, as the new file is flushed",
         "",
         "new.npy",
         "tmpfile=EOPNOTSUPP fsync#1=hold",
         false,
         kTakeDraft,
         {{"new.npy", {"A"}}, {".vornik-*", {"other"}}}},
        {"the same, as the new file gets the name",
         "",
         "new.npy",
         "tmpfile=EOPNOTSUPP linkat#1=hold",
         false,
         kTakeDraft,
         {{"new.npy", {"A"}}, {".vornik-*", {"other"}}}},
        {"the same, as the new file loses its own name",
         "",
         "new.npy",
         "tmpfile=EOPNOTSUPP renameat2#1=hold",
         false,
         kTakeDraft,
         {{"new.npy", {"A"}}, {".vornik-*", {"other"}}}},
        // Where the disc cannot link, the new file's own name moves to the free name, and what it moved goes back
        // where it is not the new file.
        {"the same, as the new file is flushed, on a disc that cannot link",
         "",
         "new.npy",
         "tmpfile=EOPNOTSUPP linkat=EPERM fsync#1=hold",
         false,
         kTakeDraft,
         {{".vornik-*", {"other"}}},
         Needs::nothing,
         1,
         "vornik: cannot write c/new.npy: No such file or directory\n"},
        {"the same, as the new file's own name moves, on a disc that cannot link",
         "",
         "new.npy",
         "tmpfile=EOPNOTSUPP linkat=EPERM renameat2#1=hold",
         false,
         kTakeDraft,
         {{".vornik-*", {"other"}}},
         Needs::nothing,
         1,
         "vornik: cannot write c/new.npy: No such file or directory\n"},
        // A plain write goes on into a file that has no name; the host says that the file is gone.
        {"another program removing the old file just before the exchange",
         "",
         "t.npy",
         "renameat2#1=hold",
         false,
         "rm t.npy",
         {{"t.npy", {}}},
         Needs::nothing,
         1,
         "vornik: cannot write c/t.npy: No such file or directory\n"},
        {"another program removing the new file just before the exchange",
         "",
         "t.npy",
         "renameat2#1=hold",
         false,
         "rm $(ls -A | grep '^[.]vornik-')",
         {{"t.npy", {"old"}}},
         Needs::nothing,
         1,
         "vornik: cannot write c/t.npy: No such file or directory\n"},
        {"another run writing a free name in an append-only folder",
         "mkdir ao && chattr +a ao",
         "ao/n.npy",
         "pwrite#2=hold",
         false,
         kRunB + "ao/n.npy",
         {{"ao/n.npy", {"A", "B"}}},
         Needs::appendOnly},
    };
}

class WhatAnotherProgramDoesMeanwhileStays : public Rewrite, public testing::WithParamInterface<MeanwhileCase> {};

// What another program or another run does while a run is between two steps is neither lost nor taken for the run's
// own: each case holds a step of a run A, which may then be stopped, does what `meanwhile` says, and lets A go on.
TEST_P(WhatAnotherProgramDoesMeanwhileStays, BetweenTwoSteps) {
    const auto& [what, setUp, out, faults, bStopped, meanwhile, after, needs, status, errors] = GetParam();
    if (const std::string missing = whatIsMissing(needs); !missing.empty()) GTEST_SKIP() << missing;
    std::map<std::string, std::string> bytes = {{"A", output("2048x2048", ".npy", "ramp.vornik")},
                                                {"B", output("64x64", ".npy", "ramp.vornik")},
                                                {"old", old_},
                                                {"other", "other\n"},
                                                {"victim", "victim\n"}};
    // The steps that the run is held at now.
    const auto held = [] {
        std::set<std::string> steps;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            if (entry.path().filename().string().starts_with("held-")) steps.insert(entry.path());
        return steps;
    };
    makeCase();
    ASSERT_EQ(shell("cd c && " + (setUp.empty() ? "true" : setUp)), 0);
    const std::map<std::string, std::string> before = entries();
    const pid_t pid = spawnHost("2048x2048", "c/" + out, "stderr", faults);
    while (held().empty() && !hasEnded(pid)) std::this_thread::sleep_for(100us);
    ASSERT_FALSE(held().empty()) << "the run ended before the step";
    if (bStopped) {
        // The stop comes while A is held, and finds what A has made so far; A may be held again as it acts.
        kill(pid, SIGTERM);
        while (held().size() < 2 && !hasEnded(pid)) std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(shell("cd c && " + meanwhile + " 2>/dev/null"), 0);
    while (!hasEnded(pid)) {
        for (const std::string& step : held()) fs::remove(step);
        std::this_thread::sleep_for(100us);
    }
    for (const std::string& step : held()) fs::remove(step);
    EXPECT_EQ(wait(pid), bStopped ? 128 + SIGTERM : status);
    EXPECT_EQ(read("stderr"), errors);
    const std::map<std::string, std::string> found = entries();
    std::map<std::string, std::string> expected = before;
    for (const auto& [pattern, kinds] : after) {
        std::string name = "c/" + pattern;
        if (name.ends_with('*')) {
            name.pop_back();
            const auto match = found.lower_bound(name);
            ASSERT_TRUE(match != found.end() && match->first.starts_with(name)) << "no name starts with " << name;
            name = match->first;
        }
        if (kinds.empty()) {
            expected.erase(name);
            continue;
        }
        if (kinds.begin()->starts_with("-> ")) {
            expected[name] = "a link to " + kinds.begin()->substr(3);
            continue;
        }
        expected[name] = "a file";
        const std::string result = read(name);
        EXPECT_TRUE(
            std::any_of(kinds.begin(), kinds.end(), [&](const std::string& kind) { return result == bytes[kind]; }))
            << name << " holds " << result.size() << " bytes of none of those";
    }
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Rewrite, WhatAnotherProgramDoesMeanwhileStays, testing::ValuesIn(meanwhileCases()),
                         [](const auto& info) { return caseName(info.param.what); });

}  // namespace
}  // namespace Tarn::Test
