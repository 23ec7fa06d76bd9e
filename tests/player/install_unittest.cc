// Installs the framework into a private prefix and builds the tiny host in
// host/ against it, once through the CMake package and once through
// pkg-config, then runs both.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "support/run_program.h"

namespace {

using test_support::Execute;
using test_support::Outcome;

// Works as a chain in which each step uses what the last one left in a temporary directory:
// install, configure, compile, run, then a second compile and run from the same prefix. Fatal
// assertions guard the steps that later ones depend on, and the captured output of a failed
// command becomes the failure message. The directory goes away with the test's local variable, so
// nothing is installed outside it.
TEST(InstallTest, AHostBuildsAgainstTheInstalledFramework) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString prefix = work.filePath("prefix");
  const Outcome install = Execute("cmake", {"--install", TALVOR_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(install.exit_code, 0) << install.output.toStdString();

  // Only the public headers are installed.
  const QStringList headers = QDir(prefix + "/include/talvor").entryList(QDir::Files);
  // entryList sorts by name unless told otherwise, so the expected list must stay alphabetical. An
  // additional header fails the comparison just as a missing one does.
  EXPECT_EQ(headers,
            QStringList({"talvorplayer.h", "talvorplayer_objects.h", "talvorplayer_timeline.h"}));
  EXPECT_TRUE(QFile::exists(prefix + "/lib/cmake/TalvorPlayer/TalvorPlayerConfig.cmake"));

  // Through the CMake package.
  const QString build = work.filePath("host-build");
  const Outcome configure =
      Execute("cmake", {"-S", TALVOR_SOURCE_DIR "/tests/player/host", "-B", build, "-G", "Ninja",
                        "-DCMAKE_PREFIX_PATH=" + prefix});
  ASSERT_EQ(configure.exit_code, 0) << configure.output.toStdString();
  const Outcome compile = Execute("cmake", {"--build", build});
  ASSERT_EQ(compile.exit_code, 0) << compile.output.toStdString();
  const Outcome host = Execute(build + "/tiny_host", {});
  EXPECT_EQ(host.exit_code, 0) << host.output.toStdString();
  EXPECT_TRUE(host.output.contains("decoder FFMPEG_H264")) << host.output.toStdString();
  // The host prints this line after shutdownSdk returns, so it shows that teardown completed as
  // well as that the result was 0.
  EXPECT_TRUE(host.output.contains("host done 0"));

  // Through pkg-config.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Changes only this copy of the environment, which is passed to the child processes; the test's
  // own environment stays as it was.
  environment.insert("PKG_CONFIG_PATH", prefix + "/lib/pkgconfig");
  const Outcome flags = Execute("pkg-config", {"--cflags", "--libs", "TalvorPlayer"}, environment);
  ASSERT_EQ(flags.exit_code, 0) << flags.output.toStdString();
  QStringList args = {"-std=c++20", TALVOR_SOURCE_DIR "/tests/player/host/tiny_host.cc", "-o",
                      work.filePath("tiny_host_pc")};
  // The flags follow the source file because a linker may resolve libraries in order, after the
  // objects that need them. Skipping empty parts keeps doubled spaces from becoming empty
  // arguments.
  args += flags.output.trimmed().split(' ', Qt::SkipEmptyParts);
  const Outcome cxx = Execute("c++", args);
  ASSERT_EQ(cxx.exit_code, 0) << cxx.output.toStdString();
  // The private prefix is not among the loader's default directories, so the program needs this to
  // find shared libraries there at run time.
  environment.insert("LD_LIBRARY_PATH", prefix + "/lib");
  const Outcome host_pc = Execute(work.filePath("tiny_host_pc"), {}, environment);
  EXPECT_EQ(host_pc.exit_code, 0) << host_pc.output.toStdString();
  EXPECT_TRUE(host_pc.output.contains("host done 0"));
}

}  // namespace
