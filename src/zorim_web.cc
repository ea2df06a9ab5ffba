/*
 * Runs the whole program in-process, gathering its output, exit status and, on request, its design
 * into one result; separately, writes every command's flag declarations as JSON text.
 */
#include "zorim_web.h"

#include <optional>

#include "zorim_cmd.h"
#include "zorim_json.h"
#include "zorim_main.h"
#include "zorim_out.h"

namespace zorim {

run_result run_captured(std::span<const std::string> args, void (*on_out)(std::string_view text),
                        const design_request* want) {
  out_capture capture;
  capture.on_out = on_out;
  design_capture design;
  if (want != nullptr) {
    design.options.turns = want->turns;
    design.options.field = want->field;
    design.options.field_f_hz = want->field_f_hz;
  }
  // Declared outside the if so that it lasts through zorim_main, and after design so that it is
  // destroyed before the object it points to.
  std::optional<design_capture_scope> scope;
  if (want != nullptr) scope.emplace(&design);
  int status = zorim_main(args);
  return {std::move(capture.out), std::move(capture.err), status, std::move(design.json)};
}

std::string command_flags_json() {
  std::string json = "[";
  for (const command_flags& c : all_command_flags()) {
    // The opening bracket alone has size 1, so a comma goes before every command but the first.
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
