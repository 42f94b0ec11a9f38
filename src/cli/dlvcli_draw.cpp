// The export's chart images for dalvane-draw: drawn offscreen by the chart
// classes the window shows.
#include "dlvcli.h"
#include "dlvexportcharts.h"

namespace dlv::cli {

std::unique_ptr<IExportCharts> MakeExportCharts()
{
    return std::make_unique<TExportCharts>();
}

} // namespace dlv::cli
