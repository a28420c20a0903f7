#pragma once
// For tests and benchmarks: a fresh directory under the system's temporary one, removed with the object.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::testing {

class TempDir {
 public:
  // prefix names the directory, so that one left behind by a crash says whose it was. A failure to make
  // it is a fault of the machine: it throws.
  explicit TempDir(std::string_view prefix = "kuv-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The path of name inside the directory.
  [[nodiscard]] std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::testing
