/*
 * Reads which shard a run is, from the harness's own pair of settings or else the test runners'
 * pair, and creates or touches the status file a runner asks for. read_shard_request gives the
 * shard and the status file, keep_shard cuts the selected cases down to the shard's share, and
 * touch_file serves the status file.
 */
#include "runner/shard.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <system_error>

#include "harness/text.h"

namespace harness {
namespace {

struct ShardNames {
    std::string total;
    std::string index;
};

ShardNames harness_names(const settings::Source& environment) {
    return {environment.name(settings::total_shards), environment.name(settings::shard_index)};
}

ShardNames runner_names() { return {settings::runner_total_shards, settings::runner_shard_index}; }

Expected<Shard> read_pair(const settings::Source& environment, const ShardNames& names) {
    const SettingValue total = environment(names.total);
    const SettingValue index = environment(names.index);
    // Both values are checked for text before either is parsed, so a value that is not text is
    // reported ahead of a missing partner.
    for (const auto& [name, value] : {std::pair{&names.total, &total}, std::pair{&names.index, &index}}) {
        if (value->is_not_text()) return settings::not_text_setting(*name, *value);
    }
    if (!total) {
        return settings::setting_error(names.index, index, ", but " + names.total + " is not set; set both or neither");
    }
    if (!index) {
        return settings::setting_error(names.total, total, ", but " + names.index + " is not set; set both or neither");
    }
    const auto parsed_total = parse_u64(*total);
    // A total of 0 is refused, which keeps the modulo in keep_shard defined.
    if (!parsed_total || *parsed_total == 0) {
        return settings::invalid_setting(names.total, total, "a positive integer");
    }
    const auto parsed_index = parse_u64(*index);
    if (!parsed_index) {
        return settings::invalid_setting(names.index, index, "a non-negative integer");
    }
    // For example, a total of 3 accepts the indexes 0, 1 and 2; an index of 3 is an error.
    if (*parsed_index >= *parsed_total) {
        return settings::invalid_setting(names.index, index,
                                         "less than " + names.total + " (" + std::to_string(*parsed_total) + ")");
    }
    return Shard{*parsed_index, *parsed_total};
}

bool either_set(const settings::Source& environment, const ShardNames& names) {
    return environment(names.total).is_set() || environment(names.index).is_set();
}

}  // namespace

Expected<ShardRequest> read_shard_request(const settings::Source& environment) {
    ShardRequest request;
    const ShardNames own = harness_names(environment);
    const ShardNames runner = runner_names();
    const bool runner_set = either_set(environment, runner);
    const bool harness_set = either_set(environment, own);
    if (harness_set || runner_set) {
        // When both pairs are set, the harness's pair wins and the runner's pair is not read.
        auto pair = read_pair(environment, harness_set ? own : runner);
        if (!pair) return pair.error();
        request.shard = *pair;
    }
    if (runner_set) {
        // A path: used as the system gave it, text or not.
        const SettingValue status_file = environment(settings::runner_shard_status_file);
        // An empty path counts as no status file.
        if (status_file.is_set() && !status_file.path().empty()) request.status_file = status_file.path();
    }
    return request;
}

void keep_shard(std::vector<TestCase>& cases, Shard shard) {
    // Indices are sorted rather than the cases, so that the share can be taken in the cases' own
    // order; the stable sort keeps equal names in their incoming order.
    std::vector<std::size_t> by_name(cases.size());
    std::iota(by_name.begin(), by_name.end(), std::size_t{0});
    std::stable_sort(by_name.begin(), by_name.end(),
                     [&](std::size_t a, std::size_t b) { return cases[a].name < cases[b].name; });
    std::vector<bool> kept(cases.size());
    for (std::size_t position = 0; position < by_name.size(); ++position) {
        // For example, cases c, a, b with total 2 and index 0: name order a, b, c gives positions
        // 0, 1, 2, so a and c are kept and the result is c, a.
        kept[by_name[position]] = position % shard.total == shard.index;
    }
    std::vector<TestCase> share;
    for (std::size_t at = 0; at < cases.size(); ++at) {
        if (kept[at]) share.push_back(std::move(cases[at]));
    }
    cases = std::move(share);
}

Error touch_file(const std::filesystem::path& native) {
    const auto failed = [&](std::error_code code, const std::string& reason) {
        return Error(code, "could not create the shard status file " + quoted_path(native) + ": " + reason);
    };
    errno = 0;
    // Append mode creates a missing file and never truncates an existing one.
    std::ofstream file(native, std::ios::binary | std::ios::app);
    if (!file) {
        const int number = errno;
        if (number == 0) return failed(std::make_error_code(std::errc::io_error), "it cannot be opened");
        const std::error_code code(number, std::generic_category());
        return failed(code, code.message());
    }
    file.close();
    std::error_code error;
    // Opening without writing leaves an existing file's time as it was, so it is set to now here.
    std::filesystem::last_write_time(native, std::filesystem::file_time_type::clock::now(), error);
    if (error) return failed(error, error.message());
    return Error::success();
}

}  // namespace harness
