#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "loopback_server.h"
#include "platform/process_runner.h"
#include "services/auto_updater.h"
#include "services/code_requirement.h"
#include "services/fresh_download.h"
#include "services/hdiutil_info.h"
#include "services/privileged_copy.h"
#include "services/update_installation.h"
#include "stand_in_tools.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/eventually.h"

namespace vellumor::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::http_reply;
using testing::LogCapture;
using testing::LoopbackServer;
using testing::Reply;
using testing::sh_literal;
using testing::StandInTools;
using testing::TempDir;
using Calls = std::vector<std::vector<std::string>>;

// The name is what follows the last slash of the whole address, query included, and it counts only
// when it ends in a lower-case .dmg. So "a?file=/b.dmg" gives "b.dmg", while "b.dmg?x=1" ends in
// "x=1" and gets the fixed name.
TEST(AutoUpdaterNames, ImageFileNameFromTheAddress) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://example.com/releases/Vellumor-2.0.dmg", "Vellumor-2.0.dmg"},
      {"https://example.com/a/b.dmg?x=1", "Vellumor-update.dmg"},
      {"https://example.com/a?file=/b.dmg", "b.dmg"},
      {"https://example.com/Vellumor.DMG", "Vellumor-update.dmg"},
      {"https://example.com/releases/", "Vellumor-update.dmg"},
      {"https://example.com/download", "Vellumor-update.dmg"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(image_file_name(url), name) << url;
}

TEST(AutoUpdaterNames, DownloadPercentIsTruncated) {
  EXPECT_EQ(download_percent(29, 100), 28);  // 0.29 * 100 lies just below 29
  EXPECT_EQ(download_percent(100, 100), 100);
  EXPECT_EQ(download_percent(0, 100), 0);
  // 8192 of 20000 is 40.96 percent, which rounding would turn into 41.
  EXPECT_EQ(download_percent(8192, 20000), 40);
}

// The command passes through two readers, so it is quoted twice: the paths for the shell first,
// then the finished command as an AppleScript string. The other way round, the escapes would reach
// the wrong reader.
TEST(AutoUpdaterNames, PrivilegedCommandQuotesForTheShellThenForAppleScript) {
  // Inside single quotes the shell has no escape, so a quote in the text closes the literal, adds
  // an escaped quote and opens it again. Double quotes and backslashes stay as they are.
  EXPECT_EQ(shell_quote("a b'c\"d\\e"), "'a b'\\''c\"d\\e'");
  EXPECT_EQ(applescript_string("x\\y\"z"), "\"x\\\\y\\\"z\"");
  // The target of the copy is the folder and not the bundle, so cp keeps the bundle's own name.
  // The && keeps the copy from starting when the old bundle could not be removed.
  EXPECT_EQ(replace_bundle_command("/Volumes/V 1/It's.app", "/Applications/It's.app", "/Applications"),
            "rm -rf '/Applications/It'\\''s.app' && cp -R '/Volumes/V 1/It'\\''s.app' '/Applications/'");
  EXPECT_EQ(privileged_script("rm -rf 'a\"b\\c'"),
            "do shell script \"rm -rf 'a\\\"b\\\\c'\" with administrator privileges");
}

// The requirement is the rest of the line after "designated => ", with or without a leading "# ".
// An empty rest gives no requirement, and neither the "host =>" nor the "requirements =>" line is
// mistaken for it.
TEST(AutoUpdaterNames, DesignatedRequirementFromCodesign) {
  const std::string requirement = "identifier \"com.example.vellumor\" and anchor apple generic";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Executable=/Applications/V.app/Contents/MacOS/V\ndesignated => " + requirement + "\n", requirement},
      // A requirement codesign made up itself, for a bundle signed without one.
      {"# designated => " + requirement + "\n", requirement},
      {"host => anchor apple\ndesignated => \n", std::nullopt},
      {"requirements => none\n", std::nullopt},
  };
  for (const auto& [output, expected] : cases) EXPECT_EQ(designated_requirement(output), expected) << output;
  EXPECT_EQ(team_requirement("ABCDE12345"), "anchor apple generic and certificate leaf[subject.OU] = \"ABCDE12345\"");
  // An empty team is refused with an exception instead of giving a requirement that names nobody.
  EXPECT_THROW(team_requirement(""), std::invalid_argument);
}

// The search starts at the line naming the image and takes the third tab-separated field of a
// later line that holds a volume path. The blank that ends the line in the usual output is not
// part of the path.
TEST(AutoUpdaterNames, MountPointFromHdiutilInfo) {
  const std::string image = "/tmp/Vellumor-2.0.dmg";
  struct Case {
    std::string name;
    std::string output;
    std::optional<std::string> expected;
  };
  // In the usual output the partition scheme line also has three fields, but its last one is
  // empty, so the search goes on to the disk4s1 line.
  const Case cases[] = {
      {"usual",
       "================================================\nimage-path      : /tmp/Vellumor-2.0.dmg\n/dev/disk4\tGUID_partition_scheme\t\n"
       "/dev/disk4s1\tApple_HFS\t/Volumes/Vellumor 2.0 \n",
       "/Volumes/Vellumor 2.0"},
      {"short line passed over",
       "image-path : /tmp/Vellumor-2.0.dmg\n/Volumes/Nope\tonly two\n/dev/disk4s1\tApple_HFS\t/Volumes/V\n", "/Volumes/V"},
      {"mount line before the image", "/dev/disk2s1\tApple_HFS\t/Volumes/Other\nimage-path : /tmp/Vellumor-2.0.dmg\n",
       std::nullopt},
      {"a line naming the image is never the mount line",
       "image-path : /tmp/Vellumor-2.0.dmg\t/Volumes/x\ty\n/dev/d\tApple_HFS\t/Volumes/Right\n", "/Volumes/Right"},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_mount_point(c.output, image), c.expected) << c.name;
}

// The temporary folder itself is the download folder, and the limits are small enough for the
// failing downloads to end within seconds.
class AutoUpdaterDownload : public ::testing::Test {
 protected:
  AutoUpdater updater_in(const fs::path& folder, bool loopback_http_allowed = true) {
    InstallerSettings settings;
    settings.os_name = "Darwin";
    settings.download_folder = folder;
    // This bounds a single silence of the server, while the deadline below bounds the whole
    // answer. A server that keeps sending a little at a time is stopped only by the second.
    settings.download_timeout = 2s;
    settings.download_deadline = 3s;
    // 65536 bytes: above the 20000 of the good image and below the 200000 of the body that runs
    // on.
    settings.download_limit = 64 * 1024;
    // The loopback server speaks plain http, which is refused without this permission.
    settings.loopback_http_allowed = loopback_http_allowed;
    return AutoUpdater(settings);
  }

  // The names in the download folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

TEST_F(AutoUpdaterDownload, WritesTheImageAndReportsProgressWhenTheLengthIsKnown) {
  const std::string image(20000, 'i');
  LoopbackServer server([&](const testing::ReceivedRequest& request) {
    // The last argument decides whether the length is announced, and it is off for the /plain
    // address alone. The second download below relies on that.
    return Reply{http_reply(200, image, "", request.target != "/plain/Vellumor-2.0.dmg")};
  });
  // What another user of the shared temporary folder may have put there: a file of the image's
  // name, and a link of that name to one of ours. Neither is written through or over.
  const std::string earlier = "an older, longer image from an earlier try" + std::string(30000, 'o');
  dir.write("Vellumor-2.0.dmg", earlier);
  dir.write("victim", "mine");
  fs::create_directory(dir / "elsewhere");
  fs::create_symlink(dir / "victim", dir / "elsewhere" / "Vellumor-2.0.dmg");
  AutoUpdater updater = updater_in(dir.path());
  LogCapture log;

  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const auto path = updater.download_update(server.url("/releases/Vellumor-2.0.dmg"),
                                            [&](std::int64_t received, std::int64_t total) { progress.emplace_back(received, total); });
  ASSERT_TRUE(path.has_value()) << log.text();
  EXPECT_EQ(path->filename(), "Vellumor-2.0.dmg");
  // The image lies two levels down, in a new folder inside the download folder, which is why a
  // file of the same name beside that folder does not matter.
  EXPECT_EQ(path->parent_path().parent_path(), dir.path());
  EXPECT_TRUE(path->parent_path().filename().string().starts_with("vellumor-download-"));
  // Only the owner may enter the folder or read the image, so other users of a shared temporary
  // folder cannot swap the file between download and installation.
  EXPECT_EQ(fs::status(path->parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(*path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(testing::read_file(*path), image);
  EXPECT_EQ(testing::read_file(dir / "Vellumor-2.0.dmg"), earlier);
  EXPECT_EQ(testing::read_file(dir / "victim"), "mine");
  // With at most 8192 bytes a step, 20000 bytes need at least three reports, for example 8192,
  // 16384 and 20000.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{20000, 20000}));
  // Each report must move forward by at least one byte and by no more than one block of 8192.
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_LE(progress[i].first - progress[i - 1].first, 8192);
    EXPECT_GT(progress[i].first, progress[i - 1].first);
  }
  EXPECT_TRUE(log.has_line("utils.auto_updater - INFO - Downloading update from: " + server.url("/releases/Vellumor-2.0.dmg")));
  EXPECT_TRUE(log.has_line("utils.auto_updater - INFO - Download complete: " + path->string()));
  EXPECT_NE(server.requests().front().head.find("User-Agent: Vellumor-AutoUpdater"), std::string::npos);

  // A second download has a folder of its own; removing the first takes its folder too.
  progress.clear();
  const auto unannounced = updater.download_update(server.url("/plain/Vellumor-2.0.dmg"),
                                                   [&](std::int64_t received, std::int64_t total) { progress.emplace_back(received, total); });
  ASSERT_TRUE(unannounced.has_value());
  EXPECT_NE(unannounced->parent_path(), path->parent_path());
  EXPECT_EQ(testing::read_file(*unannounced), image);
  // Without a total there is no percentage to show, so the callback is not called at all.
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(remove_download(*path));
  EXPECT_FALSE(fs::exists(path->parent_path()));
  // Removing one download must not touch the folder of another.
  EXPECT_TRUE(fs::exists(*unannounced));
}

// Each target fails in a way of its own, and after each the download folder must look as it did
// before.
TEST_F(AutoUpdaterDownload, FailuresReturnNoImageAndLeaveNothingBehind) {
  LoopbackServer server([](const testing::ReceivedRequest& request) {
    // The 9000 bytes sent stay under the size limit, so what fails here is the missing rest of the
    // announced 50000.
    if (request.target == "/short.dmg") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + std::string(9000, 's')};
    // The answer is held back for 8 s, well past the 2 s read timeout.
    if (request.target == "/stalled.dmg") return Reply{http_reply(200, "x"), 8000ms};
    // The announced length alone is over the limit, and it does not fit in 32 bits either. Only
    // 9000 bytes follow, so the refusal has to come from the announcement and not from counting.
    if (request.target == "/huge.dmg") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n" + std::string(9000, 'h')};
    // No length is announced here, so the limit can only be noticed by counting the bytes as they
    // come in.
    if (request.target == "/runs-on.dmg") return Reply{http_reply(200, std::string(200000, 'r'), "", false)};
    // Each byte within the read timeout, the whole far past the deadline.
    if (request.target == "/dripping.dmg") return Reply{http_reply(200, std::string(200, 'd')), 0ms, false, 0ms, 50ms};
    return Reply{http_reply(404, "not here")};
  });
  // An unrelated file that has to survive: it tells cleaning up after a download from emptying the
  // folder.
  dir.write("kept", "");
  AutoUpdater updater = updater_in(dir.path());
  struct Case {
    std::string target;
    std::string logged;
  };
  const Case cases[] = {
      // A body that ends before its announced length is never handed on as an image.
      {"/short.dmg", "utils.auto_updater - ERROR - Failed to download update: "},
      {"/missing.dmg", "utils.auto_updater - ERROR - Failed to download update (network error): "},
      {"/huge.dmg", "utils.auto_updater - ERROR - Failed to download update: the answer is larger than 65536 bytes"},
      {"/runs-on.dmg", "utils.auto_updater - ERROR - Failed to download update: the answer is larger than 65536 bytes"},
      // Last: the server stays busy with them after the client has given up.
      {"/dripping.dmg", "utils.auto_updater - ERROR - Failed to download update: no complete answer within 3 s"},
      {"/stalled.dmg", "utils.auto_updater - ERROR - Failed to download update: no data received within 2 s"},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so that a line logged by an earlier one cannot satisfy this
    // one.
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(updater.download_update(server.url(c.target)), std::nullopt) << c.target;
    // 5 s lies above the 3 s deadline but below the 8 s stall and the 10 s that 200 bytes at 50 ms
    // each take, so passing means that the client gave up by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.target;
    bool found = false;
    // The expectations are prefixes, because some messages go on with details of the failure that
    // the table leaves out.
    for (const auto& line : log.lines()) found = found || line.starts_with(c.logged);
    EXPECT_TRUE(found) << c.target << "\n" << log.text();
    EXPECT_EQ(entries(), std::vector<std::string>{"kept"}) << c.target;
  }
  LogCapture log;
  AutoUpdater unwritable = updater_in(dir / "no such folder");
  LoopbackServer good([](auto&) { return Reply{http_reply(200, "img")}; });
  EXPECT_EQ(unwritable.download_update(good.url("/V.dmg")), std::nullopt);
  EXPECT_TRUE(log.contains("ERROR - Failed to download update: cannot make a folder in " + (dir / "no such folder").string()));
  // The folder is made before the address is asked for, so a folder that cannot be made costs no
  // request.
  EXPECT_TRUE(good.requests().empty());
}

// Without the loopback permission a plain http address is turned down before anything is sent or
// any folder is made.
TEST_F(AutoUpdaterDownload, TheReleaseIsFetchedOverHttpsOnly) {
  LoopbackServer server([](auto&) { return Reply{http_reply(200, "image")}; });
  AutoUpdater updater = updater_in(dir.path(), false);
  LogCapture log;
  EXPECT_EQ(updater.download_update(server.url("/Vellumor-2.0.dmg")), std::nullopt);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(log.has_line("utils.auto_updater - ERROR - Failed to download update: the update is downloaded over https only"));
  EXPECT_TRUE(entries().empty());
}

// A simulated macOS: stand-in tools, a volumes folder and an applications folder in a temporary
// folder, and paths with blanks, quotes, backslashes and non-ASCII letters throughout.
class AutoUpdaterInstall : public ::testing::Test {
 protected:
  // Sets up a state in which the installation succeeds: a mounted volume with version 2.0.0, an
  // installed bundle signed by the same team, and tools that all answer well. A test then changes
  // only what it is about.
  AutoUpdaterInstall()
      : tools(dir / "bin"),
        image(dir.write("down load's \"dl\" \\ \xC3\xA9/Vellumor-2.0.dmg", "image")),
        mount(dir / "Volumes" / "Vellumor 2.0 'q' \"dq\" \\ \xC3\xBC"),
        app_name("Vell\xC3\xBCmor \"Beta\" 'x' \\"),
        bundle_name(app_name + ".app"),
        applications(dir / "Appli cations 'A'") {
    // The hidden file and the README lie beside the bundle, so the updater has to pick the bundle
    // out of a volume that holds other entries.
    dir.write(fs::relative(mount / ".hidden", dir.path()), "");
    set_version(mount / bundle_name, "2.0.0");
    sign(mount / bundle_name, kTeam);
    dir.write(fs::relative(mount / "README.txt", dir.path()), "");
    // Only the installed bundle has this file, so its presence later tells whether the bundle was
    // replaced.
    dir.write(fs::relative(applications / bundle_name / "Contents" / "old.plist", dir.path()), "old");
    sign(applications / bundle_name, kTeam);
    // Must be filled in before hdiutil() is called, which copies the text into the script.
    info_output = "================================================\nimage-path      : " + image.string() +
                  "\n/dev/disk4\tGUID_partition_scheme\t\n/dev/disk4s1\tApple_HFS\t" + mount.string() + "\n";
    hdiutil();
    tools.write("codesign", testing::kCodesignStandIn);
    tools.write("plutil", testing::kPlutilStandIn);
    tools.write("osascript", "exit 0");
    tools.write("open", "exit 0");
  }

  // dir.write takes a path inside the temporary folder, hence the step back from the full path to
  // a relative one.
  void set_version(const fs::path& bundle, const std::string& version) const {
    dir.write(fs::relative(bundle / "Contents" / "Info.plist", dir.path()), testing::info_plist(version));
  }

  // The stand-in codesign's signature: the signing team's name in the bundle.
  void sign(const fs::path& bundle, const std::string& team) const {
    dir.write(fs::relative(bundle / "Contents" / "signer", dir.path()), team);
  }

  void hdiutil(const std::string& attach = "exit 0", const std::string& detach = "exit 0") const {
    // The text goes through printf's %s and a single-quoted literal, so the quotes and backslashes
    // in the paths come out unchanged.
    tools.write("hdiutil", "case \"$1\" in\n  attach) " + attach + " ;;\n  info) printf '%s' " + sh_literal(info_output) +
                               " ;;\n  detach) " + detach + " ;;\nesac");
  }

  // Reads the fixture's fields at the time of the call, so changes to team_identifier or the
  // folders must come before it. The updater refers back to the fixture through exit_process and
  // must not outlive it.
  AutoUpdater updater(const std::string& os_name = "Darwin") {
    InstallerSettings settings;
    settings.os_name = os_name;
    settings.tool_search_path = tools.search_path();
    settings.download_folder = dir.path();
    settings.applications_folder = applications;
    settings.volumes_folder = dir / "Volumes";
    settings.running_bundle = applications / bundle_name;
    settings.team_identifier = team_identifier;
    // Short, so that a detach that hangs is given up after half a second.
    settings.detach_limit = 500ms;
    settings.relaunch_pause = 0ms;
    // Records the status instead of ending the process, which would take the test run with it.
    settings.exit_process = [this](int status) { exit_statuses.push_back(status); };
    return AutoUpdater(settings);
  }

  bool install(const std::string& os_name = "Darwin") { return updater(os_name).install_update(image, release, app_name); }

  // Asked of the installed bundle, while codesign_call() and version_call() concern the one on the
  // mounted volume. All these vectors are built from the current fields, so they follow a test
  // that moves the mount.
  std::vector<std::string> requirement_call() const { return {"codesign", "-d", "-r-", (applications / bundle_name).string()}; }
  std::vector<std::string> attach_call() const { return {"hdiutil", "attach", image.string(), "-nobrowse", "-quiet"}; }
  std::vector<std::string> detach_call() const { return {"hdiutil", "detach", mount.string(), "-quiet"}; }
  std::vector<std::string> codesign_call(const std::string& team = kTeam) const {
    return {"codesign", "--verify", "--deep", "--strict", "-R=" + testing::team_designated_requirement(team),
            (mount / bundle_name).string()};
  }
  std::vector<std::string> version_call() const {
    return {"plutil", "-extract", "CFBundleShortVersionString", "raw", "-o", "-",
            (mount / bundle_name / "Contents" / "Info.plist").string()};
  }

  static constexpr const char* kTeam = "ABCDE12345";

  // Members are initialised in the order of their declaration. The folder has to come first, since
  // the tools, the image and the other paths are made inside it, and app_name has to come before
  // bundle_name.
  TempDir dir;
  StandInTools tools;
  fs::path image;
  fs::path mount;
  std::string app_name;
  std::string bundle_name;
  fs::path applications;
  std::string info_output;
  // While this is empty, the requirement is read from the running bundle. A value replaces that
  // step.
  std::string team_identifier;
  // The announced version, then the running one: a bundle has to match the first and be newer than
  // the second.
  ExpectedRelease release{"2.0.0", "1.0.0"};
  std::vector<int> exit_statuses;
};

// The shell command inside `do shell script "..." with administrator privileges`.
std::string shell_command_of(const std::string& script) {
  const std::string head = "do shell script \"";
  const std::string tail = "\" with administrator privileges";
  EXPECT_TRUE(script.starts_with(head) && script.ends_with(tail)) << script;
  const std::string literal = script.substr(head.size(), script.size() - head.size() - tail.size());
  std::string command;
  // Undoes the AppleScript quoting: a backslash is dropped and the character after it is taken as
  // it is, so an escaped quote becomes a bare quote and a doubled backslash a single one.
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\') {
      ++i;
    } else {
      EXPECT_NE(literal[i], '"') << "an unescaped quote ends the AppleScript string early";
    }
    command += literal[i];
  }
  return command;
}

TEST_F(AutoUpdaterInstall, RunsTheRecordedSequenceWithQuotedPaths) {
  LogCapture log;
  AutoUpdater installer = updater();
  ASSERT_TRUE(installer.install_update(image, release, app_name)) << log.text();

  // The running application's designated requirement is what the new bundle must satisfy, and
  // its version is read once the signature holds.
  const Calls calls = tools.calls();
  // An assertion that stops the test, because the lines below index into the calls.
  ASSERT_EQ(calls.size(), 7u) << log.text();
  EXPECT_EQ(calls[0], requirement_call());
  EXPECT_EQ(calls[1], attach_call());
  EXPECT_EQ(calls[2], (std::vector<std::string>{"hdiutil", "info"}));
  EXPECT_EQ(calls[3], codesign_call());
  EXPECT_EQ(calls[4], version_call());
  // Only the shape of this call is compared here. Its script is judged further down by what it
  // does when it runs.
  ASSERT_EQ(calls[5].size(), 3u);
  EXPECT_EQ(calls[5][0], "osascript");
  EXPECT_EQ(calls[5][1], "-e");
  EXPECT_EQ(calls[6], detach_call());

  // The command the administrator's shell would run, run here by /bin/sh: it replaces the old
  // bundle with the new one, every odd character of both paths kept.
  const std::string command = shell_command_of(calls[5][2]);
  // No administrator is needed for this, since both bundles lie in the temporary folder.
  const auto ran = platform::run_process({"/bin/sh", "-c", command});
  ASSERT_TRUE(ran.succeeded()) << command << "\n" << ran.standard_error;
  EXPECT_EQ(testing::read_file(applications / bundle_name / "Contents" / "Info.plist"), testing::info_plist("2.0.0"));
  // The old file would still be there if the new bundle had been copied over the old one without
  // removing it first.
  EXPECT_FALSE(fs::exists(applications / bundle_name / "Contents" / "old.plist"));

  // A successful installation removes the image. After a failed one it stays, as the table of
  // failures checks.
  EXPECT_FALSE(fs::exists(image));
  const std::string log_name = "utils.auto_updater - INFO - ";
  for (const std::string& line : {"Installing update from: " + image.string(), "DMG mounted at: " + mount.string(),
                                  "Installing " + bundle_name + " to " + applications.string(), std::string("Installation complete"),
                                  "Unmounted: " + mount.string(), std::string("Cleaned up downloaded DMG")}) {
    EXPECT_TRUE(log.has_line(log_name + line)) << line << "\n" << log.text();
  }

  // With no pause and an exit that is only recorded, this call returns and the test can look at
  // the result.
  installer.relaunch_app();
  // open is started, not waited for.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return tools.calls().size() >= 8; }));
  EXPECT_EQ(tools.calls().back(), (std::vector<std::string>{"open", "-n", (applications / "Vellumor.app").string()}));
  EXPECT_EQ(exit_statuses, std::vector<int>{0});
  EXPECT_TRUE(log.has_line(log_name + "Relaunching app from: " + (applications / "Vellumor.app").string()));
  EXPECT_TRUE(log.has_line(log_name + "Exiting current process"));
}

TEST_F(AutoUpdaterInstall, FallsBackToTheVolumeNamedAfterTheApplication) {
  // The only mount line comes before the image's own line, so it is not taken.
  info_output = "/dev/disk2s1\tApple_HFS\t" + mount.string() + "\nimage-path : " + image.string() + "\n";
  // Needed for the changed info_output to reach the script.
  hdiutil();
  // With no mount point found, the updater tries the application's name in the volumes folder, so
  // the volume has to lie there under that name.
  fs::rename(mount, dir / "Volumes" / app_name);
  // The expected calls are built from this field, so it has to follow the renamed volume.
  mount = dir / "Volumes" / app_name;
  ASSERT_TRUE(install());
  EXPECT_EQ(tools.calls()[3], codesign_call());
  EXPECT_EQ(tools.calls().back(), detach_call());
}

TEST_F(AutoUpdaterInstall, ATeamIdentifierTakesThePlaceOfTheRunningApplicationsRequirement) {
  team_identifier = kTeam;
  // Reading the requirement of an unsigned bundle makes the installation fail, so success shows
  // that the running bundle was not consulted.
  fs::remove(applications / bundle_name / "Contents" / "signer");  // not asked about
  LogCapture log;
  ASSERT_TRUE(install()) << log.text();
  const Calls calls = tools.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], attach_call());
  // The verification moves from the fourth place to the third, because the call that reads the
  // running bundle's requirement is gone.
  EXPECT_EQ(calls[2], codesign_call(kTeam));
}

// Goes through a table in which each case spoils the good state, runs the installation and then
// has the state put back. Cases share the fixture, so whatever a new case changes must also be
// restored at the end of the loop.
TEST_F(AutoUpdaterInstall, FailuresLeaveTheInstalledApplicationAlone) {
  const std::string failed = "utils.auto_updater - ERROR - ";
  const std::string new_bundle = (mount / bundle_name).string();
  const std::string running_bundle = (applications / bundle_name).string();
  struct Case {
    std::string name;
    // Runs just before the installation. The lambdas capture by reference, so they act on the
    // fixture then and not when the table is built.
    std::function<void()> arrange;
    std::string logged;  // a prefix when it ends in "*"
    // True once the attach was asked for, even if it failed.
    bool attached;
    bool copied;  // the privileged copy was asked for
    // True when the detach is the last call of all, which is expected wherever a mount point had
    // been found.
    bool detached;
  };
  // The cases also fix the order of the checks: signature, then version, then copy. Version 0.9.0
  // is neither the announced one nor newer than 1.0.0, and the message shows that the comparison
  // with the running version comes first. 2.1.0 passes that comparison and fails the next.
  const std::vector<Case> cases = {
      {"attach fails", [&] { hdiutil("echo 'hdiutil: attach failed - image not recognized' >&2; exit 1"); },
       failed + "Failed to mount DMG: hdiutil: attach failed - image not recognized", true, false, false},
      {"no mount point", [&] { info_output = "nothing useful\n"; hdiutil(); },
       failed + "Could not find DMG mount point", true, false, false},
      {"no bundle", [&] { fs::rename(mount / bundle_name, mount / "Vellumor.app.zip"); },
       failed + "No " + bundle_name + " bundle found in DMG", true, false, true},
      // Whatever else the image holds, only this application's own bundle is installed.
      {"another application", [&] { fs::rename(mount / bundle_name, mount / "Other.app"); },
       failed + "No " + bundle_name + " bundle found in DMG", true, false, true},
      {"a link in the bundle's place",
       [&] {
         // The link leads to a properly signed bundle of the right version, so the refusal is due
         // to the link alone.
         fs::rename(mount / bundle_name, mount / "Other.app");
         fs::create_directory_symlink(mount / "Other.app", mount / bundle_name);
       },
       failed + "No " + bundle_name + " bundle found in DMG", true, false, true},
      {"unsigned", [&] { fs::remove(mount / bundle_name / "Contents" / "signer"); },
       failed + "Code signature verification failed for " + bundle_name + ": " + new_bundle +
           ": code object is not signed at all",
       true, false, true},
      // Intact, but made by someone else.
      {"signed by another team", [&] { sign(mount / bundle_name, "ZZZZZ99999"); },
       failed + "Code signature verification failed for " + bundle_name + ": " + new_bundle + ": valid on disk\\n" +
           new_bundle + ": does not satisfy its designated Requirement",
       true, false, true},
      {"signed by another team than the configured one",
       [&] {
         // The bundle on the volume is signed by ABCDE12345, so a requirement naming this team
         // fails. The running bundle loses its signature to show that it is not asked.
         team_identifier = "FGHIJ67890";
         fs::remove(applications / bundle_name / "Contents" / "signer");
       },
       failed + "Code signature verification failed for " + bundle_name + ": " + new_bundle + ": valid on disk*", true, false, true},
      // Validly signed, but not the release the manifest announced, or no newer than the running one.
      {"an older build", [&] { set_version(mount / bundle_name, "0.9.0"); },
       failed + "Not installing " + bundle_name + ": it is version 0.9.0, not newer than the running version 1.0.0", true, false,
       true},
      {"the running build", [&] { set_version(mount / bundle_name, "1.0.0"); },
       failed + "Not installing " + bundle_name + ": it is version 1.0.0, not newer than the running version 1.0.0", true, false,
       true},
      {"another release than announced", [&] { set_version(mount / bundle_name, "2.1.0"); },
       failed + "Not installing " + bundle_name + ": it is version 2.1.0, not the announced 2.0.0", true, false, true},
      {"no version", [&] { dir.write(fs::relative(mount / bundle_name / "Contents" / "Info.plist", dir.path()), "<plist/>"); },
       failed + "Not installing " + bundle_name + ": cannot read its version: Could not extract value*", true, false, true},
      {"running application unsigned", [&] { fs::remove(applications / bundle_name / "Contents" / "signer"); },
       failed + "Installation failed: cannot read the designated requirement of " + running_bundle + ": " + running_bundle +
           ": code object is not signed at all",
       false, false, false},
      {"running application's requirement unreadable",
       [&] { tools.write("codesign", "[ \"$1\" = -d ] && { echo 'Executable=/x' >&2; exit 0; }\nexit 0"); },
       failed + "Installation failed: " + running_bundle + " has no designated requirement", false, false, false},
      {"a team identifier that is none", [&] { team_identifier = "X\" or anchor apple"; },
       failed + "Installation failed: \"X\" or anchor apple\" is not a team identifier", false, false, false},
      {"user cancels", [&] { tools.write("osascript", "echo '0:57: execution error: User canceled. (-128)' >&2; exit 1"); },
       "utils.auto_updater - INFO - User cancelled admin authentication", true, true, true},
      {"user cancelled, other spelling", [&] { tools.write("osascript", "echo 'Operation CANCELLED' >&2; exit 1"); },
       "utils.auto_updater - INFO - User cancelled admin authentication", true, true, true},
      {"copy fails", [&] { tools.write("osascript", "echo 'cp: disk full' >&2; exit 1"); },
       failed + "Failed to install: cp: disk full", true, true, true},
      {"no hdiutil", [&] { tools.remove("hdiutil"); }, failed + "Installation failed: Program not found: hdiutil", false, false, false},
  };
  for (const auto& c : cases) {
    // The tools append to this file, so calls of the previous case would otherwise be counted
    // again.
    fs::remove(dir / "bin" / "calls.log");
    c.arrange();
    LogCapture log;
    EXPECT_FALSE(install()) << c.name;
    bool found = false;
    for (const auto& line : log.lines()) {
      // A line must match in full unless the expectation ends in a star. A line break in a tool's
      // message is expected as a backslash and an n, which keeps the message on one log line.
      found = found || (c.logged.ends_with("*") ? line.starts_with(c.logged.substr(0, c.logged.size() - 1)) : line == c.logged);
    }
    EXPECT_TRUE(found) << c.name << "\n" << log.text();
    const Calls calls = tools.calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), attach_call()) != calls.end(), c.attached) << c.name;
    // The check for an empty list comes first because back() must not be called on one, and some
    // cases fail before any tool runs.
    EXPECT_EQ(!calls.empty() && calls.back() == detach_call(), c.detached) << c.name;
    EXPECT_EQ(std::any_of(calls.begin(), calls.end(), [](const auto& call) { return call.front() == "osascript"; }), c.copied)
        << c.name;
    EXPECT_EQ(testing::read_file(applications / bundle_name / "Contents" / "old.plist"), "old") << c.name;
    EXPECT_TRUE(fs::exists(image)) << c.name;
    // Put the stand-ins, the volume and the signatures back for the next case.
    if (fs::is_symlink(mount / bundle_name)) fs::remove(mount / bundle_name);
    // The link has to be gone by now, since a folder cannot be renamed onto something that is not
    // a folder.
    for (const char* moved : {"Vellumor.app.zip", "Other.app"}) {
      if (fs::exists(mount / moved)) fs::rename(mount / moved, mount / bundle_name);
    }
    // These write inside the bundle, so they come after it has its own name back.
    sign(mount / bundle_name, kTeam);
    sign(applications / bundle_name, kTeam);
    set_version(mount / bundle_name, "2.0.0");
    team_identifier.clear();
    info_output = "image-path : " + image.string() + "\n/dev/disk4s1\tApple_HFS\t" + mount.string() + "\n";
    // Comes after info_output is reset, and also brings back the tool that the last case removed.
    hdiutil();
    tools.write("codesign", testing::kCodesignStandIn);
    tools.write("osascript", "exit 0");
  }
}

// The system is checked before anything else is started, so no tool is called.
TEST_F(AutoUpdaterInstall, OnlyMacOsInstalls) {
  LogCapture log;
  EXPECT_FALSE(install("Linux"));
  EXPECT_TRUE(log.has_line("utils.auto_updater - ERROR - Installation failed: updates install on macOS only, not on Linux"));
  EXPECT_TRUE(tools.calls().empty());
}

// Detaching has three outcomes here: it ran to its end, it hung, or it could not be started. Only
// the last two are logged as warnings.
TEST_F(AutoUpdaterInstall, DetachOutcomes) {
  {
    LogCapture log;
    // A detach that ends with status 16 is still logged as unmounted.
    hdiutil("exit 0", "echo busy >&2; exit 16");
    updater()._unmount_dmg(mount.string());
    EXPECT_TRUE(log.has_line("utils.auto_updater - INFO - Unmounted: " + mount.string()));
  }
  {
    LogCapture log;
    // exec puts sleep in the shell's place, so ending the started process ends the sleep itself
    // and leaves no child behind.
    hdiutil("exit 0", "exec sleep 30");
    const auto started = std::chrono::steady_clock::now();
    updater()._unmount_dmg(mount.string());
    // Far above the limit of 500 ms and far below the 30 s of the sleep, so a slow machine passes
    // and a missing limit does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(log.contains("utils.auto_updater - WARNING - Failed to unmount DMG: "));
  }
  {
    LogCapture log;
    tools.remove("hdiutil");
    updater()._unmount_dmg(mount.string());
    EXPECT_TRUE(log.has_line("utils.auto_updater - WARNING - Failed to unmount DMG: Program not found: hdiutil"));
  }
}

TEST_F(AutoUpdaterInstall, RelaunchWithoutOpenKeepsTheProcess) {
  LogCapture log;
  tools.remove("open");
  updater().relaunch_app();
  // The process ends only after open has been started. When that fails, the user keeps the running
  // application instead of being left with none.
  EXPECT_TRUE(exit_statuses.empty());
  EXPECT_TRUE(log.has_line("utils.auto_updater - ERROR - Failed to relaunch app: Program not found: open"));
}

}  // namespace
}  // namespace vellumor::services
