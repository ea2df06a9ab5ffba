#include "zorim_web.h"

#include <cstdio>

#include "zorim_main.h"
#include "zorim_out.h"

namespace zorim {
namespace {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

}  // namespace

run_result run_captured(std::span<const std::string> args, void (*on_out)(std::string_view text)) {
  out_capture capture;
  capture.on_out = on_out;
  int status = zorim_main(args);
  return {std::move(capture.out), std::move(capture.err), status};
}

std::string command_flags_json() {
  std::string json = "[";
  for (const command_flags& c : all_command_flags()) {
    if (json.size() > 1) json += ",";
    json += "\n{\"command\": " + json_string(c.command) + ", \"flags\": [";
    bool first = true;
    for (const flag_info& f : c.flags) {
      if (!first) json += ",";
      first = false;
      json += "\n  {\"name\": " + json_string(f.name) + ", \"kind\": " + json_string(f.kind) +
              ", \"type\": " + json_string(f.type_word) + ", \"usage\": " + json_string(f.usage) +
              ", \"default\": " + json_string(f.dflt) + "}";
    }
    json += "]}";
  }
  return json + "\n]\n";
}

}  // namespace zorim
