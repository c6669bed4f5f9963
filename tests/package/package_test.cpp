// The Debian package as a user gets it: built from the tree (by the ctest fixture
// package_build, tests/package/build_package.sh) and unpacked into a folder of its own.
// The program found there answers --help and --version, draws the same panel as the
// tree's own build and gives the terminal back; it is stripped and hardened; and the
// package's Depends name the package of every library the program opens, whether the
// dynamic loader opens it (NEEDED, the interpreter) or the program does by name (dlopen).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/panel_e2e.h"
#include "pty_terminal.h"
#include "terminal_checks.h"
#include "test_support.h"
#include "tools/picture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

const fs::path kOut = ORVALIS_PACKAGE_DIR;
const fs::path kRoot = kOut / "root";
const fs::path kProgram = kRoot / "usr/bin/orvalis2";

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ran {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string out;  // its standard output, and its standard error after it
};

Ran run(const std::string& command) {
  Ran r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = pclose(p);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

fs::path the_deb() {
  for (const fs::directory_entry& e : fs::directory_iterator(kOut)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("orvalis2_", 0) == 0 && e.path().extension() == ".deb") return e.path();
  }
  return {};
}

// A field of the package's control file.
std::string field(const std::string& name) {
  const Ran r = run("dpkg-deb -f " + quoted(the_deb().string()) + " " + name);
  std::string value = r.out;
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// The package names a Depends field lists, each alternative and without versions.
std::set<std::string> depended_on(const std::string& depends) {
  std::set<std::string> names;
  static const std::regex kName(R"(([a-z0-9][a-z0-9+.-]+)(:[a-z0-9]+)?\s*(\([^)]*\))?)");
  std::stringstream clauses(depends);
  for (std::string clause; std::getline(clauses, clause, ',');) {
    std::stringstream alternatives(clause);
    for (std::string alt; std::getline(alternatives, alt, '|');) {
      std::smatch m;
      if (std::regex_search(alt, m, kName)) names.insert(m[1]);
    }
  }
  return names;
}

// Every library the program file names: the interpreter, the NEEDED entries and the names
// it opens itself, all of which stand in the file as text.
std::set<std::string> libraries_named(const fs::path& program) {
  std::set<std::string> names;
  static const std::regex kLibrary(
      R"(^(/[A-Za-z0-9_/.+-]*/)?(lib|ld)[A-Za-z0-9_+.-]*\.so(\.[0-9]+)*$)");
  const std::string bytes = read_file(program);
  std::string text;
  for (char c : bytes) {
    if (c >= 0x21 && c < 0x7f) {
      text += c;
      continue;
    }
    if (std::regex_match(text, kLibrary)) names.insert(text);
    text.clear();
  }
  return names;
}

// The file the dynamic loader opens for a library name, asked of the loader itself; the name
// itself when it is a path.
std::string library_file(const std::string& name) {
  if (name.front() == '/') return name;
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return {};
  std::string file;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
  dlclose(handle);
  return file;
}

// The installed package that holds a file, under its own name or the other half of the
// merged /usr.
std::string package_of(const std::string& file) {
  std::vector<std::string> tries = {file};
  if (file.rfind("/usr/", 0) == 0)
    tries.push_back(file.substr(4));
  else
    tries.push_back("/usr" + file);
  std::error_code ec;
  const fs::path real = fs::canonical(file, ec);
  if (!ec) tries.push_back(real.string());
  for (const std::string& f : tries) {
    const Ran r = run("dpkg-query -S " + quoted(f));
    if (r.status != 0) continue;
    // "libchafa0:amd64: /lib/x86_64-linux-gnu/libchafa.so.0"
    const std::string owner = r.out.substr(0, r.out.find(": "));
    return owner.substr(0, owner.find(':'));
  }
  return {};
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fs::exists(kOut / "skipped"))
      GTEST_SKIP() << "the package was not built: " << read_file(kOut / "skipped");
    ASSERT_FALSE(the_deb().empty())
        << "no package in " << kOut << ": these tests run through ctest, whose fixture "
        << "package_build builds it";
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  }
};

TEST_F(Package, HoldsTheProgramItsManualAndItsDocuments) {
  const struct {
    const char* file;
    fs::perms mode;
  } cases[] = {
      {"usr/bin/orvalis2", fs::perms(0755)},
      {"usr/share/man/man1/orvalis2.1.gz", fs::perms(0644)},
      {"usr/share/doc/orvalis2/README.md.gz", fs::perms(0644)},
      {"usr/share/doc/orvalis2/copyright", fs::perms(0644)},
      {"usr/share/doc/orvalis2/changelog.gz", fs::perms(0644)},
      {"usr/share/doc/orvalis2/doc/cluster.md", fs::perms(0644)},
      {"usr/share/orvalis2/demo/POVRAY.DEF", fs::perms(0644)},
      {"usr/share/orvalis2/demo/scenes/sphere.pov", fs::perms(0644)},
      {"usr/share/orvalis2/slurm-single-host.sh", fs::perms(0755)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = kRoot / c.file;
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.mode);
  }
  EXPECT_EQ(read_file(kRoot / "usr/share/doc/orvalis2/copyright").rfind("Format: ", 0), 0u);
  // What the package carries of the tree is the tree's, as its tests try it.
  const std::string source = ORVALIS_SOURCE_DIR;
  for (const auto& [installed, tree] :
       {std::pair{"usr/share/orvalis2/slurm-single-host.sh", "scripts/slurm-single-host.sh"},
        {"usr/share/doc/orvalis2/doc/cluster.md", "doc/cluster.md"},
        {"usr/share/orvalis2/demo/POVRAY.DEF", "demo/POVRAY.DEF"}}) {
    SCOPED_TRACE(installed);
    EXPECT_EQ(read_file(kRoot / installed), read_file(fs::path(source) / tree));
  }
  // The manual page reads without a warning from man itself.
  const Ran man =
      run("MANWIDTH=80 man --warnings -l " +
          quoted((kRoot / "usr/share/man/man1/orvalis2.1.gz").string()) + " 2>&1 >/dev/null");
  EXPECT_EQ(man.out, "");
}

// The text of a file of the package, uncompressed when it is gzipped.
std::string package_text(const std::string& file) {
  const fs::path path = kRoot / file;
  if (path.extension() != ".gz") return read_file(path);
  return run("gzip -dc " + quoted(path.string())).out;
}

// The absolute paths a text names: every /usr/... up to a character no path here holds.
std::set<std::string> absolute_paths(const std::string& text) {
  std::set<std::string> paths;
  static const std::regex kPath(R"((^|[^A-Za-z0-9_.~-])(/usr/[A-Za-z0-9_./+-]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), kPath), end; it != end; ++it) {
    std::string path = (*it)[2];
    while (!path.empty() && (path.back() == '.' || path.back() == ',')) path.pop_back();
    paths.insert(path);
  }
  return paths;
}

// Every path the installed README and manual page name is there for a user who installed
// only the package: the package's own (anything of orvalis2) in the package, the others
// (the tracer's include files, PREFIX's default) on the system, from the packages it
// depends on; and each link of the README leads to a file beside it in the package.
TEST_F(Package, EveryPathTheReadmeAndTheManualNameIsThere) {
  std::string manual = package_text("usr/share/man/man1/orvalis2.1.gz");
  // The manual's source as text: \% (no hyphenation) goes, \- is a dash.
  manual = std::regex_replace(manual, std::regex(R"(\\%)"), "");
  manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
  const std::string readme = package_text("usr/share/doc/orvalis2/README.md.gz");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  int named = 0;
  for (const auto& [what, text] : {std::pair{"README", &readme}, {"manual page", &manual}}) {
    for (const std::string& path : absolute_paths(*text)) {
      SCOPED_TRACE(std::string(what) + " names " + path);
      ++named;
      if (path.find("orvalis2") != std::string::npos) {
        std::error_code ec;
        EXPECT_TRUE(fs::exists(kRoot / path.substr(1), ec)) << "not in the package";
      } else {
        EXPECT_TRUE(fs::exists(path)) << "not on this system";
      }
    }
  }
  EXPECT_GE(named, 8);
  // The README's links to files, as a Markdown reader follows them from where it lies.
  int links = 0;
  static const std::regex kLink(R"(\]\(([^)#]+)\))");
  for (std::sregex_iterator it(readme.begin(), readme.end(), kLink), end; it != end; ++it) {
    const std::string target = (*it)[1];
    if (target.find("://") != std::string::npos) continue;
    SCOPED_TRACE("README links to " + target);
    ++links;
    EXPECT_TRUE(fs::is_regular_file(kRoot / "usr/share/doc/orvalis2" / target));
  }
  EXPECT_GE(links, 1);
}

TEST_F(Package, TheProgramAnswersHelpAndVersion) {
  const Ran help = run(quoted(kProgram.string()) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: orvalis2 [--help | --version]"), std::string::npos) << help.out;
  // The version the package carries is the one the program reports.
  const Ran version = run(quoted(kProgram.string()) + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "orvalis2 " + field("Version") + "\n");
  EXPECT_EQ(field("Version"), ORVALIS_VERSION);
  // An option it does not know is named, before the usage.
  const Ran bogus = run(quoted(kProgram.string()) + " --bogus");
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.out,
            "orvalis2: unknown option '--bogus'\nusage: orvalis2 [--help | --version]\n");
}

TEST_F(Package, TheProgramDrawsThePanelAsTheTreesOwnBuildDoes) {
  TempDir dir;
  dir.write("POVRAY.DEF", "+l/usr/share/povray-3.7/include \r\n+l/tmp \r\n");
  std::string expected;
  {
    PtyTerminal own({.cwd = dir.path()});
    ASSERT_TRUE(panel_shown(own));
    expected = snapshot(own);
  }
  PtyTerminal t({.program = kProgram.string(), .cwd = dir.path()});
  ASSERT_TRUE(panel_shown(t));
  EXPECT_EQ(snapshot(t), expected) << t.dump();
  t.click(kExit.row, kExit.col);
  EXPECT_EQ(t.wait_exit(), 0) << t.dump();
  expect_terminal_restored(t);
}

TEST_F(Package, TheProgramIsStrippedAndHardened) {
  const std::string headers = run("readelf -W -h -l -d -S " + quoted(kProgram.string())).out;
  const struct {
    const char* what;
    const char* shows;
    bool present;
  } cases[] = {
      {"stripped: no symbol table", " .symtab ", false},
      {"position independent", "Type:                              DYN", true},
      {"position independent", "PIE", true},
      {"read-only relocations", "GNU_RELRO", true},
      {"bound at start", "BIND_NOW", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(headers.find(c.shows) != std::string::npos, c.present) << headers;
  }
  // The stack protector and the fortified calls show as the C library functions they call.
  const std::string symbols = run("readelf -W --dyn-syms " + quoted(kProgram.string())).out;
  EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos);
  EXPECT_TRUE(std::regex_search(symbols, std::regex(R"(__[a-z]+_chk\b)"))) << symbols;
  EXPECT_TRUE(std::regex_search(symbols, std::regex(R"(__(mem|str|v?sn?printf|read)[a-z]*_chk)")))
      << symbols;
}

// The program uses the system's C++ runtime, so a fix of libstdc++ reaches it: the library
// is among its NEEDED entries, and the package depends on the package that holds it.
TEST_F(Package, TheProgramLinksTheSystemsCppRuntime) {
  const std::string dynamic = run("readelf -W -d " + quoted(kProgram.string())).out;
  std::set<std::string> needed;
  static const std::regex kNeeded(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), kNeeded), end; it != end; ++it)
    needed.insert((*it)[1]);
  EXPECT_TRUE(needed.count("libstdc++.so.6")) << dynamic;
  EXPECT_TRUE(needed.count("libgcc_s.so.1")) << dynamic;
  // Its symbols come from there, not from a copy inside the program.
  const std::string symbols = run("readelf -W --dyn-syms " + quoted(kProgram.string())).out;
  EXPECT_TRUE(std::regex_search(symbols, std::regex(R"(UND _ZNSt[^ ]*@GLIBCXX_)"))) << symbols;
  EXPECT_TRUE(depended_on(field("Depends")).count("libstdc++6")) << field("Depends");
}

TEST_F(Package, DependsNameThePackageOfEveryLibraryTheProgramOpens) {
  const std::set<std::string> names = libraries_named(kProgram);
  // The scan sees the names the program opens itself, whether or not the build links them.
  const tools::PictureLibraryNames pictures;
  EXPECT_TRUE(names.count(pictures.chafa)) << pictures.chafa;
  EXPECT_TRUE(names.count(pictures.stb)) << pictures.stb;
  EXPECT_TRUE(names.count("libc.so.6"));

  const std::string depends = field("Depends");
  const std::set<std::string> declared = depended_on(depends);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string file = library_file(name);
    ASSERT_FALSE(file.empty()) << "the dynamic loader does not know " << name;
    const std::string package = package_of(file);
    ASSERT_FALSE(package.empty()) << "no installed package holds " << file;
    EXPECT_TRUE(declared.count(package)) << package << " (for " << file << ") is not in "
                                         << "Depends: " << depends;
  }
  // And the tracer the panel runs.
  EXPECT_TRUE(declared.count("povray")) << depends;
  EXPECT_TRUE(depended_on(field("Recommends")).count("povray-includes"));
}

// ---- the package's autopkgtest (debian/tests) ----------------------------------------

const fs::path kSource = ORVALIS_SOURCE_DIR;

// The stanzas of debian/tests/control as Debian's own parser reads them (python3-debian's
// deb822), and, where autopkgtest is installed, as autopkgtest itself reads them: it says
// "skipped" for a test it would not run here (an unknown restriction or field).
struct Stanza {
  std::string tests, depends, restrictions;
};

std::optional<std::vector<Stanza>> control_stanzas(std::string* error) {
  static const char* kParse = R"PY(
import os, sys
from debian import deb822
src = sys.argv[1]
with open(os.path.join(src, "debian/tests/control")) as f:
    for p in deb822.Deb822.iter_paragraphs(f):
        print("\t".join(" ".join(p.get(k, "").split()) for k in ("Tests", "Depends", "Restrictions")))
lib = "/usr/share/autopkgtest/lib"
if os.path.isdir(lib):
    sys.path.insert(0, lib)
    import testdesc
    tests, skipped = testdesc.parse_debian_source(src, ["isolation-container", "root-on-testbed"], "amd64")
    print("autopkgtest", "skipped" if skipped else "ran", " ".join(t.name for t in tests))
)PY";
  const Ran r = run("/usr/bin/python3 -I -c " + quoted(kParse) + " " + quoted(kSource.string()));
  if (r.status != 0) {
    *error = r.out;
    return std::nullopt;
  }
  std::vector<Stanza> stanzas;
  std::stringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("autopkgtest ", 0) == 0) {
      if (line.find(" skipped") != std::string::npos) *error = line;
      continue;
    }
    Stanza s;
    std::stringstream fields(line);
    std::getline(fields, s.tests, '\t');
    std::getline(fields, s.depends, '\t');
    std::getline(fields, s.restrictions, '\t');
    stanzas.push_back(s);
  }
  return stanzas;
}

TEST(PackageAutopkgtest, TheControlFileParsesAndNamesEachTestWithWhatItNeeds) {
  if (run("/usr/bin/python3 -I -c 'import debian.deb822'").status != 0)
    GTEST_SKIP() << "python3-debian is not installed (scripts/setup.sh --package)";
  std::string error;
  const std::optional<std::vector<Stanza>> stanzas = control_stanzas(&error);
  ASSERT_TRUE(stanzas) << error;
  EXPECT_EQ(error, "") << "autopkgtest would not run every test";
  const struct {
    const char* test;
    std::set<std::string> depends;  // at least these
  } cases[] = {
      {"version", {"orvalis2"}},
      {"panel", {"orvalis2", "tmux"}},
      {"trace", {"orvalis2", "povray", "tmux"}},
      {"cluster", {"orvalis2", "povray", "tmux", "slurm-wlm", "munge"}},
  };
  ASSERT_EQ(stanzas->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].test);
    const Stanza& s = (*stanzas)[i];
    EXPECT_EQ(s.tests, cases[i].test);
    const std::set<std::string> depends = depended_on(s.depends);
    for (const std::string& d : cases[i].depends) EXPECT_TRUE(depends.count(d)) << s.depends;
    // Each test is a program of debian/tests, and each package it depends on is one the
    // archive has (as installed here, where the suite runs them).
    const fs::path program = kSource / "debian/tests" / s.tests;
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    for (const std::string& d : depends) {
      if (d == "orvalis2") continue;
      EXPECT_EQ(run("dpkg-query -W " + quoted(d)).status, 0) << d << " is not installed";
    }
  }
}

// A test of debian/tests run as autopkgtest runs it (from the source tree, AUTOPKGTEST_TMP
// set), with `bin` first on PATH.
Ran autopkgtest_test(const std::string& name, const fs::path& bin, const TempDir& tmp) {
  return run("cd " + quoted(kSource.string()) +
             " && AUTOPKGTEST_TMP=" + quoted(tmp.path().string()) +
             " PATH=" + quoted(bin.string()) + ":\"$PATH\" timeout 180 debian/tests/" + name);
}

// The autopkgtest's tests pass on the program of the package, unpacked (scripts/
// autopkgtest.sh runs them against the installed package with autopkgtest itself).
TEST_F(Package, TheAutopkgtestTestsPassOnThePackagedProgram) {
  for (const char* name : {"version", "panel", "trace"}) {
    SCOPED_TRACE(name);
    TempDir tmp;
    const Ran r = autopkgtest_test(name, kRoot / "usr/bin", tmp);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("ok: ", 0), 0u) << r.out;
  }
}

// The cluster test starts a private Slurm cluster, as root, and runs the panel as nobody.
TEST_F(Package, TheAutopkgtestClusterRunPassesOnThePackagedProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "the cluster test runs as root";
  if (!fs::exists("/usr/sbin/slurmctld") || !fs::exists("/usr/sbin/munged"))
    GTEST_SKIP() << "slurm-wlm and munge are not installed (scripts/setup.sh --test)";
  TempDir tmp;
  // The panel runs as nobody, who may not reach the unpacked package where the build tree
  // lies (a clone in a folder of mode 0700, as mktemp makes it): its files are copied to a
  // folder every user may enter, as /usr is.
  TempDir reachable;
  fs::permissions(reachable.path(), fs::perms(0755));
  fs::copy(kRoot / "usr", reachable.path() / "usr",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const Ran r = autopkgtest_test("cluster", reachable.path() / "usr/bin", tmp);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nok: RAYTRACE on the private cluster"), std::string::npos) << r.out;
  // It leaves nothing behind: neither the folders it named nor a daemon of its cluster.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("folders: (/[^ ]+) (/[^ \n]+)"))) << r.out;
  for (const std::string& folder : {m.str(1), m.str(2)}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(fs::exists(folder));
    // (The pattern's first character bracketed, so that pgrep's own shell does not match.)
    const Ran daemons = run("pgrep -af -- " + quoted("[/]" + folder.substr(1)));
    EXPECT_EQ(daemons.status, 1) << daemons.out;
  }
}

// And they fail on a program that is not right: one that names another version, and one
// that shows the panel's words but leaves the terminal in raw mode on its alternate screen.
TEST_F(Package, TheAutopkgtestTestsFailOnAProgramThatIsNotRight) {
  const struct {
    const char* test;
    const char* program;  // the shell script standing in for orvalis2
    const char* says;     // in the test's output
  } cases[] = {
      {"version", "echo 'orvalis2 0.0.1'", "not 'orvalis2 "},
      {"panel",
       "printf '\\033[?1049h Orvalis 2.0 << LIBRARY PATHS >> QWKTRACE RAYTRACE Write .CFG "
       "EXIT'; stty raw -echo; head -c 1 >/dev/null",
       "the terminal's settings changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    TempDir tmp;
    tmp.write("bin/orvalis2", std::string("#!/bin/sh\n") + c.program + "\n");
    fs::permissions(tmp.path() / "bin/orvalis2", fs::perms(0755));
    const Ran r = autopkgtest_test(c.test, tmp.path() / "bin", tmp);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace orv::test
