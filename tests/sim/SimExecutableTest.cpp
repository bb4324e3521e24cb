// quorvis-sim as a process: the PORT line, serving, and how it ends.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PtyClient.h"

using namespace std::chrono_literals;

namespace {

// Owns a spawned simulator and the parent ends of its three standard-stream pipes; -1 in a field
// means not started, already reaped or already closed.
struct SimProcess {
    pid_t pid = -1;
    int in = -1;   // its stdin
    int out = -1;  // its stdout
    int err = -1;  // its stderr

    explicit SimProcess(std::vector<std::string> args) {
        int inPipe[2], outPipe[2], errPipe[2];
        // If any pipe cannot be made, the object keeps pid -1, so the tests' ASSERT_GT on pid
        // stops them.
        if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's stdin reads from the first pipe, and its stdout and stderr write into the
        // other two.
        posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
        // After the dup2 actions every original pipe descriptor is closed in the child. Otherwise
        // the child would hold the write end of its own stdin pipe and never see end-of-file
        // there.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            posix_spawn_file_actions_addclose(&fa, fd);
        // argv[0] is the executable path from the build-time macro, followed by the test's
        // arguments; args outlives the spawn call that reads these pointers.
        args.insert(args.begin(), QUORVIS_SIM_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, QUORVIS_SIM_EXE, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The parent closes the child's ends so that reads on out and err see end-of-file once the
        // child exits.
        close(inPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        in = inPipe[1];
        out = outPipe[0];
        err = errPipe[0];
    }
    ~SimProcess() {
        // Wait(0ms) checks once without blocking; a child still running is killed and reaped so no
        // zombie remains.
        if (pid > 0 && Wait(0ms) == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {in, out, err})
            if (fd >= 0) close(fd);
    }
    // First line of a stream, without its newline.
    static std::string Line(int fd) {
        std::string line;
        char c;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 3000) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // Exit status, or -1 when still running after the time.
    int Wait(std::chrono::milliseconds time) {
        auto end = std::chrono::steady_clock::now() + time;
        do {
            int status = 0;
            // WNOHANG keeps each check from blocking, and the loop retries every 2 ms until the
            // deadline. The body always runs once, so a zero time still checks once.
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                // A death by signal is given as 128 plus its number, e.g. SIGKILL (9) gives 137.
                // Clearing pid keeps the destructor from killing or reaping it again.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(2000);
        } while (std::chrono::steady_clock::now() < end);
        return -1;
    }
};

// Returns the text after a leading "PORT ", e.g. "PORT /dev/pts/3" gives "/dev/pts/3"; any other
// line gives "". rfind at position 0 tests only the prefix.
std::string PortOf(const std::string& line) { return line.rfind("PORT ", 0) == 0 ? line.substr(5) : ""; }

}  // namespace

TEST(SimExecutable, PrintsThePortServesTheDemoBusAndEndsAtStdinEof) {
    SimProcess sim({"--stdin-eof"});
    ASSERT_GT(sim.pid, 0);
    std::string port = PortOf(SimProcess::Line(sim.out));
    // A missing PORT line gives an empty port, which also fails this prefix check.
    ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
    {
        // The client is destroyed at the end of this block, before stdin is closed.
        PtyClient client(port);
        ASSERT_TRUE(client.IsOpen());
        client.SetSpeed(115200);
        // 39 is the length of the expected reply, its carriage return included.
        EXPECT_EQ(client.Ask("#01ID\r", 39), "%01KT7 12.1   80.000 50.0000   1207001\r");
    }
    // Closing the write end gives the simulator end-of-file on stdin; -1 keeps the destructor from
    // closing it a second time.
    close(sim.in);
    sim.in = -1;
    EXPECT_EQ(sim.Wait(3000ms), 0);
}

TEST(SimExecutable, ServesAConfigFileUntilTerminated) {
    // mkstemp creates the file and replaces the trailing XXXXXX of path in place with a unique
    // suffix.
    char path[] = "/tmp/quorvis-sim-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "[sensor]\naddress = 33\nbaud = 921600\nmodel = \"KT7 8.00\"\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    SimProcess sim({"--config", path});
    ASSERT_GT(sim.pid, 0);
    std::string port = PortOf(SimProcess::Line(sim.out));
    unlink(path);
    ASSERT_FALSE(port.empty());
    PtyClient client(port);
    client.SetSpeed(921600);
    // The configured address 33 appears in the frames as hex 21; 9 is the length of the expected
    // reply.
    EXPECT_EQ(client.Ask("#21R0E\r", 9), "!21R0E00\r");
    kill(sim.pid, SIGTERM);
    // SIGTERM must end the simulator with a normal exit status of 0, not 128 plus the signal
    // number.
    EXPECT_EQ(sim.Wait(3000ms), 0);
}

TEST(SimExecutable, BadConfigIsReportedWithItsLine) {
    char path[] = "/tmp/quorvis-sim-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "[sensor]\naddress = 300\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    SimProcess sim({"--config", path});
    ASSERT_GT(sim.pid, 0);
    // The message is read from stderr before waiting for the exit status of 1.
    std::string message = SimProcess::Line(sim.err);
    EXPECT_EQ(sim.Wait(3000ms), 1);
    unlink(path);
    EXPECT_NE(message.find("line 2: address must be 1 to 255"), std::string::npos) << message;
}
