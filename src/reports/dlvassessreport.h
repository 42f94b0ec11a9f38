#pragma once
// The assessment page: a BS 4142:2014+A1:2019 assessment as one HTML page
// (the export's "assessment.html", the Assessment window's printed page and
// PDF) and as the rows of the workbook's "Assessment" sheet. Plain functions
// (Qt Core only): the page is text; the window prints it through a text
// document.

#include "dlvassess.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dlv {

// The page: the meter and the inputs (periods, corrections chosen, minimum
// coverage, the background chosen and why), the table of reference time
// intervals, the corrections with their sources, the background histogram
// with the proposed value, the rating level, the excess and the verdict, and
// what changed in the data since the assessment was saved (slChanged).
QString AssessmentHtml(const QString &sMeter, const TAssessInput &in, const TAssessment &a,
    const QStringList &slChanged = QStringList());

// The "Assessment" sheet as rows of cells (text; levels with one decimal and
// a decimal point): a heading row per block, then its rows.
std::vector<QStringList> AssessmentSheetRows(
    const QString &sMeter, const TAssessInput &in, const TAssessment &a);

} // namespace dlv
