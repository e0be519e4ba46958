// Shared fixture of the configuration tool's black-box tests: a scratch
// directory with a model's func and rc files below "qvroot", the root of
// the test build, and a runner that starts the tool in that directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace qvprintconf_test {

inline const std::string kToolBin = QVPRINTCONF_TESTROOT_BIN;
inline const std::string kDefaultToolBin = QVPRINTCONF_BIN;
inline const std::string kExecLimitedBin = EXEC_LIMITED_BIN;

// The 22 rows in the order the tool writes them, with their built-in values.
inline const std::vector<std::pair<std::string, std::string>> kDefaultRows = {
    {"MediaType", "Plain"},
    {"PageSize", "A3"},
    {"InputSlot", "AutoSelect"},
    {"QVResolution", "Normal"},
    {"Copies", "1"},
    {"Collate", "OFF"},
    {"QVReverse", "OFF"},
    {"QVMonoColor", "Auto"},
    {"QVColorMatching", "Auto"},
    {"QVGray", "OFF"},
    {"QVEnhanceBlkPrt", "OFF"},
    {"TonerSaveMode", "OFF"},
    {"QVImproveOutput", "OFF"},
    {"Brightness", "0"},
    {"Contrast", "0"},
    {"RedKey", "0"},
    {"GreenKey", "0"},
    {"BlueKey", "0"},
    {"Saturation", "0"},
    {"QVDuplex", "None"},
    {"QVSkipBlank", "OFF"},
    {"Language", "us"},
};

// An rc file as the tool writes it: header, then all 22 rows in order with
// the built-in values except those named in changes.
inline std::string RcText(const std::string& printer, const std::map<std::string, std::string>& changes = {}) {
  std::string text = "[" + printer + "]\n";
  for (const auto& [name, value] : kDefaultRows) {
    auto it = changes.find(name);
    text += name + "=" + (it != changes.end() ? it->second : value) + "\n";
  }
  return text;
}

// A func file that enables some values of every selection row and gives
// every numeric row a range.
inline const std::string kFuncFile =
    "# function list of the test model\n"
    "[SelectionItem]\n"
    "MediaType={Plain,Glossy,Thin}\n"
    "PageSize={A3,A4,Letter,Postcard,QvA4_B}\n"
    "InputSlot={AutoSelect,Tray1}\n"
    "QVResolution={Draft,Normal,Fine}\n"
    "Copies={\"1~99\"}\n"
    "Collate={OFF,ON}\n"
    "QVReverse={OFF,ON}\n"
    "QVMonoColor={Auto,Mono}\n"
    "QVColorMatching={Auto,Vivid}\n"
    "QVGray={OFF}\n"
    "QVEnhanceBlkPrt={OFF,ON}\n"
    "TonerSaveMode={OFF}\n"
    "QVImproveOutput={OFF,QVLessPaperCurl}\n"
    "Brightness={\"-50~50\"}\n"
    "Contrast={\"-50~50\"}\n"
    "RedKey={\"-20~20\"}\n"
    "GreenKey={\"-20~20\"}\n"
    "BlueKey={\"-20~20\"}\n"
    "Saturation={\"0~10\"}\n"
    "QVDuplex={None,DuplexNoTumble}\n";

class PrintconfTest : public ::testing::Test {
 protected:
  // Model files of `model` below the scratch directory, relative to it.
  std::string InfDir() const { return "qvroot/" + model + "/bin/inf"; }
  std::string FuncPath() const { return InfDir() + "/qv" + model + "func"; }
  std::string RcPath() const { return InfDir() + "/qv" + model + "rc"; }
  std::string Abs(const std::string& relative) const { return dir / relative; }

  // Writes a file below the scratch directory, making its directories.
  void Put(const std::string& relative, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(Abs(relative)).parent_path());
    qvtest::WriteFile(Abs(relative), data);
  }
  std::string Get(const std::string& relative) const { return qvtest::ReadFile(Abs(relative)); }

  void PutModel(const std::string& func = kFuncFile, const std::string& rc = RcText("QV7000")) {
    Put(FuncPath(), func);
    Put(RcPath(), rc);
  }

  // Names in the model's file directory, sorted.
  std::vector<std::string> ListInf() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Abs(InfDir())))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What the directory holds when only the model's two files are there.
  std::vector<std::string> ModelFilesOnly() const { return {"qv" + model + "func", "qv" + model + "rc"}; }

  // Runs the test build as "qvprintconf_<model>" in the scratch directory.
  qvtest::RunResult Run(const std::vector<std::string>& args, qvtest::RunOptions options = {}) {
    if (!options.argv0) options.argv0 = "qvprintconf_" + model;
    if (options.cwd.empty()) options.cwd = dir.path();
    return qvtest::RunProgram(kToolBin, args, options);
  }

  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  qvtest::TempDir dir;
  std::string model = "QV7000";
};

}  // namespace qvprintconf_test
