/*
 * Keeps one replaceable function that supplies new pages' settings and calls it afresh on each
 * request.
 */
#include "board/model/PageDefaults.h"

#include <utility>

namespace {

std::function<PageDefaults()>& Source()
{
    // Built on first use, so it does not depend on static initialisation order.
    static std::function<PageDefaults()> source;
    return source;
}

}  // namespace

PageDefaults CurrentPageDefaults()
{
    const auto& source = Source();
    return source ? source() : PageDefaults{};
}

void SetPageDefaultsSource(std::function<PageDefaults()> source)
{
    Source() = std::move(source);
}
