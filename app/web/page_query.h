#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wobble {

// The page's address query (`?autoplay&seconds=10&seed=3`) as the program's
// command-line flags. Only the keys below are taken, each value as one
// argument of its own, so nothing in an address can name a file, a scene
// or any other flag; the flag parser then checks the values as it checks a
// command line.
//   autoplay        --autoplay
//   seconds=N       --seconds N
//   seed=S          --seed S
struct PageQuery {
    std::vector<std::string> args;
    std::vector<std::string> ignored;  // keys the page does not take
    std::string error;                 // empty when the query is usable
};

PageQuery argsFromPageQuery(std::string_view query);

}  // namespace wobble
