// Paths that name no regular file (FIFOs, devices, folders, sockets, links to them) and files this
// user may not read: readers look and never wait or read without end, saves refuse and touch nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/draw.h"
#include "platform/files.h"
#include "platform/load_failure.h"
#include "platform/png_io.h"
#include "support/harness.h"
#include "support/privileges.h"
#include "support/saves.h"

namespace cv::plat {
namespace {

using test::GameFolder;
using Found = TextReader::Found;

// A socket file, as a program listening on a local socket leaves one.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

// Every kind of thing a path can name, in one folder: "fifo", "null" (a character device like
// /dev/null), "zero" (one like /dev/zero), "disk" (a block device), "folder", "socket", "loop" (a
// link to itself through "loop2"), "file" (a regular file), and a link "to-NAME" to each of the first.
void MakeEveryKind(const std::string& dir) {
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mknod((dir + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(chmod((dir + "null").c_str(), 0666), 0);  // as /dev/null is, whatever the umask
  ASSERT_EQ(mknod((dir + "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
  ASSERT_EQ(mknod((dir + "disk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
  std::filesystem::create_directory(dir + "folder");
  MakeSocket(dir + "socket");
  std::filesystem::create_symlink("loop2", dir + "loop");
  std::filesystem::create_symlink("loop", dir + "loop2");
  GameFolder::WriteFile(dir + "file", "old\r\n");
  for (const char* name : {"fifo", "null", "zero", "disk", "folder", "socket"}) {
    std::filesystem::create_symlink(name, dir + "to-" + name);
  }
}

// Runs read while another thread keeps coming and going as a writer of the FIFO: a reader that
// opens the FIFO for real, and would wait there for ever, then meets an end of file, so the test
// ends with its failure instead of hanging.
void WithFifoReleased(const std::string& fifo, const std::function<void()>& read) {
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  read();
  done = true;
  writer.join();
}

// At most a few lines: a reader that reads a device without end still lets the test go on.
std::vector<std::string> FirstLines(TextReader& reader) {
  std::vector<std::string> lines;
  while (reader.IsOpen() && !reader.Eof() && lines.size() < 5) lines.push_back(reader.ReadLine());
  return lines;
}

TEST(FileKindsTest, ReadersReadOnlyRegularFilesAndSayWhatIsThere) {
  KU_SKIP_UNLESS_ROOT("mknod of character and block devices");
  GameFolder folder(false);
  const std::string dir = folder.root() + "kinds/";
  std::filesystem::create_directory(dir);
  MakeEveryKind(dir);
  std::filesystem::create_symlink("gone", dir + "dangling");
  const struct {
    std::string name;
    Found found;
    std::string problem;
  } cases[] = {
      {"fifo", Found::kNotAFile, "a FIFO"},
      {"to-fifo", Found::kNotAFile, "a FIFO"},
      {"null", Found::kNotAFile, "a character device"},
      {"to-zero", Found::kNotAFile, "a character device"},
      {"disk", Found::kNotAFile, "a block device"},
      {"to-folder", Found::kNotAFile, "a folder"},
      {"socket", Found::kNotAFile, "a socket"},
      {"loop", Found::kUnreadable, std::strerror(ELOOP)},
      {"missing", Found::kNothing, ""},
      {"dangling", Found::kNothing, ""},
      {"file/below", Found::kNothing, ""},
      {"file", Found::kFile, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    Found found = Found::kFile;
    std::string problem;
    WithFifoReleased(dir + "fifo", [&] {
      TextReader reader(dir + c.name);
      found = reader.found();
      problem = reader.problem();
      lines = FirstLines(reader);
    });
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
    EXPECT_EQ(lines, c.found == Found::kFile ? std::vector<std::string>{"old"} : std::vector<std::string>{}) << c.name;
  }
  // The kinds as the rest of the program asks for them: only a regular file counts as a file.
  EXPECT_EQ(KindOf(dir + "file"), FileKind::kFile);
  EXPECT_EQ(KindOf(dir + "to-folder"), FileKind::kFolder);
  EXPECT_EQ(KindOf(dir + "dangling"), FileKind::kNothing);
  EXPECT_EQ(KindOf(dir + "to-fifo"), FileKind::kFifo);
  EXPECT_EQ(KindOf(dir + "to-null"), FileKind::kCharacterDevice);
  EXPECT_EQ(KindOf(dir + "to-zero"), FileKind::kCharacterDevice);
  EXPECT_EQ(KindOf(dir + "disk"), FileKind::kBlockDevice);
  EXPECT_EQ(KindOf(dir + "socket"), FileKind::kSocket);
  EXPECT_EQ(KindOf(dir + "loop"), FileKind::kLinkLoop);
}

// Images and fonts are read only from regular files too: a FIFO would stop the start, a device
// such as /dev/zero fill the memory.
TEST(FileKindsTest, ImagesAndFontsAreReadOnlyFromRegularFiles) {
  KU_SKIP_UNLESS_ROOT("mknod of character and block devices");
  GameFolder folder(false);
  const std::string dir = folder.root() + "kinds/";
  std::filesystem::create_directory(dir);
  MakeEveryKind(dir);
  for (const char* name : {"fifo", "to-zero", "to-folder"}) {
    bool image_loaded = true;
    std::string why;
    int font = 0;
    std::string font_why;
    WithFifoReleased(dir + "fifo", [&] {
      RgbaImage image;
      image_loaded = LoadPng(dir + name, image, &why);
      font = LoadFont(dir + name, 12, kFontSmooth);
      font_why = LastLoadFailure();
    });
    EXPECT_FALSE(image_loaded) << name;
    EXPECT_EQ(why, "not a regular file") << name;
    EXPECT_EQ(font, 0) << name;
    EXPECT_EQ(font_why, "the file cannot be read") << name;
    if (font != 0) FreeFont(font);
  }
}

// No more than the bytes allowed are read, and the reader says when the file went on past them.
TEST(FileKindsTest, ReadsStopAtTheBytesAllowed) {
  GameFolder folder(false);
  const std::string path = folder.root() + "lines.txt";
  GameFolder::WriteFile(path, "abc\r\ndef\r\nghi\r\n");  // 15 bytes
  const struct {
    size_t max_bytes;
    std::vector<std::string> lines;
    bool stopped_early;
  } cases[] = {
      {15, {"abc", "def", "ghi"}, false},
      {100, {"abc", "def", "ghi"}, false},
      {10, {"abc", "def"}, true},
      {7, {"abc", "de"}, true},
      {0, {""}, true},
  };
  for (const auto& c : cases) {
    TextReader reader(path, c.max_bytes);
    ASSERT_EQ(reader.found(), Found::kFile);
    std::vector<std::string> lines;
    do lines.push_back(reader.ReadLine());
    while (!reader.Eof() && lines.size() < 10);
    EXPECT_EQ(lines, c.lines) << c.max_bytes;
    EXPECT_EQ(reader.StoppedEarly(), c.stopped_early) << c.max_bytes;
  }
}

// What a reader running as an ordinary user finds, as "found problem": as root, in a child that
// becomes nobody (65534); as anyone else, as that user, who may not read what it took its own
// read bits from.
std::string FoundAsNobody(const std::string& path) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const bool root = test::RunningAsRoot();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    test::EndWithParent(parent);
    const TextReader reader(path);
    const std::string text = std::to_string(static_cast<int>(reader.found())) + " " + reader.problem();
    _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child failed";
}

// A file that is there but may not be read (another owner's, mode 0600, as a run under sudo leaves
// it) is no missing file.
TEST(FileKindsTest, AFileThisUserMayNotReadIsUnreadableNotMissing) {
  GameFolder folder(false);
  const std::string dir = folder.root() + "owned/";
  std::filesystem::create_directory(dir);
  ASSERT_EQ(chmod(folder.root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  // Root's files are another user's to nobody; a tester's own files are shut to the tester by
  // their modes alone.
  const mode_t shut_to_others = test::RunningAsRoot() ? 0700 : 0;
  GameFolder::WriteFile(dir + "root-only.txt", "secret\r\n");
  ASSERT_EQ(chmod((dir + "root-only.txt").c_str(), shut_to_others & 0600), 0);
  std::filesystem::create_directory(dir + "shut");
  GameFolder::WriteFile(dir + "shut/inside.txt", "x\r\n");
  ASSERT_EQ(chmod((dir + "shut").c_str(), shut_to_others), 0);
  GameFolder::WriteFile(dir + "open.txt", "x\r\n");
  ASSERT_EQ(chmod((dir + "open.txt").c_str(), 0644), 0);

  const std::string unreadable = std::to_string(static_cast<int>(Found::kUnreadable)) + " " + std::strerror(EACCES);
  EXPECT_EQ(FoundAsNobody(dir + "root-only.txt"), unreadable);
  EXPECT_EQ(FoundAsNobody(dir + "shut/inside.txt"), unreadable);  // a folder it may not look into
  EXPECT_EQ(FoundAsNobody(dir + "open.txt"), std::to_string(static_cast<int>(Found::kFile)) + " ");
  EXPECT_EQ(FoundAsNobody(dir + "none.txt"), std::to_string(static_cast<int>(Found::kNothing)) + " ");
  chmod((dir + "shut").c_str(), 0700);  // for the folder's removal
}

// What lstat says a path is.
mode_t TypeAt(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save over anything but a regular file would replace it (run as root through a link to
// /dev/null, the system's node itself): it is refused with what is there, and nothing is
// renamed, removed, emptied or left beside it.
TEST(FileKindsTest, SavesReplaceOnlyRegularFiles) {
  KU_SKIP_UNLESS_ROOT("mknod of character and block devices");
  GameFolder folder(false);
  const std::string dir = folder.root() + "kinds/";
  std::filesystem::create_directory(dir);
  MakeEveryKind(dir);
  GameFolder::WriteFile(dir + "folder/inside", "kept");
  const std::vector<std::string> names = NamesIn(dir);
  const struct {
    std::string name;
    std::string target;  // what the save would write
    FileKind found;
  } cases[] = {
      {"fifo", "fifo", FileKind::kFifo},
      {"to-fifo", "fifo", FileKind::kFifo},
      {"null", "null", FileKind::kCharacterDevice},
      {"to-null", "null", FileKind::kCharacterDevice},
      {"to-disk", "disk", FileKind::kBlockDevice},
      {"folder", "folder", FileKind::kFolder},
      {"to-folder", "folder", FileKind::kFolder},
      {"to-socket", "socket", FileKind::kSocket},
      {"loop", "loop", FileKind::kLinkLoop},
  };
  for (const auto& c : cases) {
    const mode_t type = TypeAt(dir + c.target);
    for (const bool in_place_allowed : {true, false}) {
      const SaveResult result = SaveLines(dir + c.name, {"new"}, {.private_file = true, .in_place_allowed = in_place_allowed});
      EXPECT_EQ(result.saved, Saved::kRefused) << c.name;
      EXPECT_EQ(result.found, c.found) << c.name;
      EXPECT_EQ(result.file, dir + c.target) << c.name;
    }
    EXPECT_FALSE(test::WriteLinesAtomically(dir + c.name, {"new"})) << c.name;
    EXPECT_FALSE(test::WritePrivateLinesAtomically(dir + c.name, {"new"})) << c.name;
    EXPECT_EQ(TypeAt(dir + c.target), type) << c.name;
    EXPECT_EQ(TypeAt(dir + c.name), c.name == c.target ? type : S_IFLNK) << c.name;
  }
  struct stat node{};
  ASSERT_EQ(lstat((dir + "null").c_str(), &node), 0);
  EXPECT_EQ(node.st_mode & 07777, 0666u);  // not made private either
  EXPECT_EQ(node.st_rdev, makedev(1, 3));
  EXPECT_EQ(GameFolder::ReadFile(dir + "folder/inside"), "kept");
  EXPECT_EQ(NamesIn(dir), names);  // no temporary file left, nothing made
  // A regular file beside them is saved as ever.
  EXPECT_EQ(SaveLines(dir + "file", {"new"}).saved, Saved::kReplaced);
  EXPECT_EQ(GameFolder::ReadFile(dir + "file"), "new\r\n");
}

}  // namespace
}  // namespace cv::plat
