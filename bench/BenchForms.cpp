// Form text: reading an object with many named children, per child. The
// cost per child should not grow with the number of siblings.
#include <benchmark/benchmark.h>

#include <string>

#include <framework/Classes.h>
#include <framework/Component.h>
#include <framework/FormText.h>

#include "Rows.h"

namespace bench {

namespace {

void ReadChildren(benchmark::State& S, int Children) {
    framework::RegisterClass(framework::TComponent::ClassInfo);
    std::string Text = "object Root: TComponent\n";
    for (int I = 0; I < Children; ++I) Text += "  object C" + std::to_string(I) + ": TComponent\n  end\n";
    Text += "end\n";
    for (auto _ : S) benchmark::DoNotOptimize(framework::ReadComponentText(Text));
    S.SetItemsProcessed(static_cast<std::int64_t>(S.iterations()) * Children);
}

} // namespace

void RegisterFormRows() {
    for (int Children : {1'000, 50'000})
        benchmark::RegisterBenchmark(("form read/" + std::to_string(Children) + " children/tarquel").c_str(),
                                     ReadChildren, Children);
}

} // namespace bench
