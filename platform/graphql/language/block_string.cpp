/*
 * Turns the raw lines of a block string into its value: one pass finds the common indent and the
 * outermost non-blank lines, a second strips that indent and joins the lines with newlines.
 */
#include "platform/graphql/language/block_string.hpp"

#include <cstddef>
#include <limits>

namespace platform::graphql {
namespace {

size_t LeadingWhiteSpace(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

}  // namespace

std::string BlockStringValue(const std::vector<std::string>& raw_lines) {
  size_t common = std::numeric_limits<size_t>::max();
  size_t first = raw_lines.size();
  size_t last = 0;
  bool any = false;
  for (size_t i = 0; i < raw_lines.size(); ++i) {
    const size_t indent = LeadingWhiteSpace(raw_lines[i]);
    if (indent == raw_lines[i].size()) continue;
    if (!any) first = i;
    any = true;
    last = i;
    // The first line never sets the indent, and is later copied whole.
    if (i != 0 && indent < common) common = indent;
  }
  std::string out;
  if (!any) return out;
  for (size_t i = first; i <= last; ++i) {
    if (i != first) out.push_back('\n');
    const std::string& line = raw_lines[i];
    if (i == 0) {
      out.append(line);
    } else if (common < line.size()) {
      // With a common indent of 4, six spaces and "b" become two spaces and "b"; a blank line of
      // four or fewer becomes empty.
      out.append(line, common, std::string::npos);
    }
  }
  return out;
}

}  // namespace platform::graphql
