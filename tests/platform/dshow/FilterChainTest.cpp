// Filters built on the layer and registered with regsvr32 (the CTest fixture
// before this program): Render of the source lets the graph manager pick the
// transform and the renderer of higher merit, and a seek on the graph
// reaches the source through them.
#include <gtest/gtest.h>

#include <algorithm>

#include "GraphSupport.h"
#include "tests/fixtures/chain/CounterIds.h"

namespace {

using namespace dshowtest;
using namespace counterfilters;

constexpr REFERENCE_TIME kSecond = 10000000;

class FilterChain : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }

    static ComPtr<IBaseFilter> FindByClass(Graph& graph, REFCLSID wanted)
    {
        ComPtr<IEnumFilters> filters;
        graph.builder->EnumFilters(filters.ReleaseAndGetAddressOf());
        ComPtr<IBaseFilter> filter;
        while (filters && filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            CLSID classId = GUID_NULL;
            filter->GetClassID(&classId);
            if (classId == wanted)
                return filter;
        }
        return {};
    }
};

TEST_F(FilterChain, RenderPicksTransformAndRendererByMeritAndSeekReachesTheSource)
{
    Graph graph;
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(source.CoCreateInstance(kSourceClassId, CLSCTX_INPROC_SERVER), S_OK)
        << "the counter filters are not registered";
    ASSERT_EQ(graph.Add(source.Get(), kSourceName), S_OK);
    ASSERT_EQ(graph.builder->Render(FindPin(source.Get(), PINDIR_OUTPUT).Get()), S_OK);

    const auto classes = graph.FilterClasses();
    auto has = [&](REFCLSID classId) {
        return std::find(classes.begin(), classes.end(), classId) != classes.end();
    };
    EXPECT_EQ(classes.size(), 3u);
    EXPECT_TRUE(has(kDoublerClassId));
    EXPECT_TRUE(has(kRendererClassId));
    EXPECT_FALSE(has(kLowRendererClassId));

    // From 1 s to 2 s: values 20 to 39, doubled.
    ASSERT_EQ(graph.SetStartAndStop(kSecond, 2 * kSecond), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    long code = 0;
    ASSERT_EQ(graph.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_TRUE(SUCCEEDED(graph.control->Stop()));

    ComPtr<IBaseFilter> renderer = FindByClass(graph, kRendererClassId);
    ASSERT_TRUE(renderer);
    auto log = renderer.As<ICounterLog>(IID_ICounterLog);
    ASSERT_TRUE(log);
    LONG count = 0;
    ASSERT_EQ(log->GetCount(&count), S_OK);
    ASSERT_EQ(count, 20);
    for (LONG i = 0; i < count; ++i) {
        LONG value = 0;
        LONGLONG drawnAt = 0;
        ASSERT_EQ(log->GetEntry(i, &value, &drawnAt), S_OK);
        EXPECT_EQ(value, (20 + i) * 2);
    }

    // The transform's output passes seeking upstream as well.
    ComPtr<IBaseFilter> doubler = FindByClass(graph, kDoublerClassId);
    ASSERT_TRUE(doubler);
    auto seeking = FindPin(doubler.Get(), PINDIR_OUTPUT).As<IMediaSeeking>();
    ASSERT_TRUE(seeking);
    LONGLONG current = 0;
    LONGLONG stop = 0;
    EXPECT_EQ(seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, kSecond);
    EXPECT_EQ(stop, 2 * kSecond);
}

}  // namespace
