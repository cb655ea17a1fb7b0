// What a file job does between two pieces of its input: ask its cancel hook
// and report progress.
#pragma once

#include <cstdint>

#include <Tarquel/FileJob.h>
#include <Tarquel/TarquelErrors.h>

namespace tarquel::detail {

inline void AskCancel(const TFileJob& Job) {
    if (Job.Cancel && Job.Cancel()) throw ECancelled(msg::Cancelled);
}

inline void JobStep(const TFileJob& Job, std::uint64_t Done, std::uint64_t Total) {
    AskCancel(Job);
    if (Job.Progress) Job.Progress(Done, Total);
}

} // namespace tarquel::detail
