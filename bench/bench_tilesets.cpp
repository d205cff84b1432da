// Times grouping the names of a large folder into texture sets against a bare loop that
// only reads each name as a tile name, in the same run, and prints both and their ratio.
//   bench_tilesets [NAMES]   (default 100000)
#include "BenchSupport.h"
#include "naming/TileSets.h"

#include <cstdio>

namespace {

// Counts the names that parse, each adding 1. Because the total is used after the timing, the
// parsing cannot be dropped as work without a result.
double bareParseLoop(const std::vector<naming::SetMember>& members)
{
    std::size_t tiles = 0;
    const double time = bench::seconds([&] {
        for (const naming::SetMember& member : members)
            tiles += naming::parseTileName(member.name, naming::Form::Uv).has_value();
    });
    // A name that fails to parse would make the baseline time something else than tile names, so
    // one miss ends the run.
    if (tiles != members.size())
        throw std::runtime_error("a name was no tile name");
    return time;
}

// The sets are declared outside the timed lambda, so the time covers building them but not freeing
// them; setCount is overwritten on each call.
double grouping(const std::vector<naming::SetMember>& members, std::size_t& setCount)
{
    std::vector<naming::TileSet> sets;
    const double time = bench::seconds([&] { sets = naming::groupTileSets(members, naming::Form::Uv); });
    setCount = sets.size();
    return time;
}

void compare(const char* what, const std::vector<std::string>& names)
{
    std::vector<naming::SetMember> members;
    members.reserve(names.size());
    // Every member gets the same 0, so only the names can tell the sets apart.
    for (const std::string& name : names)
        members.push_back({0, name});
    std::vector<double> bare, measured;
    std::size_t setCount = 0;
    // Both loops run in each of the five rounds, so a slow spell of the machine tends to touch
    // both medians.
    for (int round = 0; round < 5; ++round) {
        bare.push_back(bareParseLoop(members));
        measured.push_back(grouping(members, setCount));
    }
    const double bareTime = bench::median(bare);
    const double time = bench::median(measured);
    std::printf("%s: %zu names, %zu sets (median of %zu rounds)\n", what, names.size(), setCount, bare.size());
    std::printf("  bare parse loop: %.4f s\n", bareTime);
    std::printf("  groupTileSets:   %.4f s (target < 0.2 s)\n", time);
    std::printf("  ratio grouping / parse: %.2f\n", time / bareTime);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 100000);
    compare("a few large sets", bench::tileNames(count));

    std::vector<std::string> names;
    names.reserve(count);
    // Only the number after "texture" changes, as in texture7_u1_v1.tif, so no two names share a
    // set.
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("texture" + std::to_string(i) + "_u1_v1.tif");
    compare("one set per name", names);
    return 0;
}
