// Times the batch run on a folder of tile files against a bare renameat2 loop over an
// identical folder, in the same run, and prints both and their ratio.
//   bench_batch [FILES]   (default 100000)
#include "BenchSupport.h"
#include "batch/RenameQueue.h"
#include "platform/RenameNoReplace.h"

#include <cstdio>

namespace {

class NameList : public batch::SourceList {
public:
    NameList(std::string folder, const std::vector<std::string>& names) : m_folder(std::move(folder)), m_names(names) {}
    std::string folder() const override { return m_folder; }
    std::size_t count() const override { return m_names.size(); }
    std::string name(std::size_t row) const override { return m_names[row]; }
    std::vector<std::size_t> selectedRows() const override { return {}; }

private:
    std::string m_folder;
    const std::vector<std::string>& m_names;
};

double batchRun(const std::string& folder, const std::vector<std::string>& names)
{
    batch::BatchResult result;
    const double time = bench::seconds([&] {
        batch::MemoryQueue queue;
        batch::addAll(NameList(folder, names), queue);
        result = batch::batchRename(queue, platform::renameNoReplace);
    });
    if (result.renamed.size() != names.size())
        throw std::runtime_error("the batch did not rename every file");
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    bench::compareWithBareLoop(bench::countArgument(argc, argv, 100000), "batch run (queue + rename)", "batch", " (target <= 1.20)", batchRun);
    return 0;
}
