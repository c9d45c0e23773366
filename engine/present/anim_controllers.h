#pragma once

// Animator controllers from data files: {"controllers": {"Name": {...}}}.
//
// A controller: "parameters" {name: default bool}, "defaultState", optional
// "unscaledTime", "states" {name: {"clip" (default: the state's name),
// "speed"}}, "clips" {name: {"length", "loop", "tracks", "events"}} and
// "transitions" [{"from" ("*" = any), "to", "parameter", "value",
// "afterEnd"}]. A track: {"path", "property", "keys": [[time, value], ...]}
// where the property is "position", "rotation" (Euler degrees) or "scale"
// with [x, y, z] values, or "<Type>.<property>" with a number or a colour.
// An event: {"time", "component", "operation", "path"}.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/present/animation.h"

namespace wobble {

class CompileContext;
class Engine;

// Checks and converts the controllers of one parsed file; faults go to ctx
// with their JSON path and leave that controller out.
std::vector<std::shared_ptr<AnimatorController>> parseAnimatorControllers(const nlohmann::json& doc,
                                                                          CompileContext& ctx);

// Loads every *.json of a folder (in name order) as AnimatorController
// assets. Returns the errors, each naming its file.
std::vector<std::string> loadAnimatorControllers(Engine& engine, const std::filesystem::path& dir);

}  // namespace wobble
