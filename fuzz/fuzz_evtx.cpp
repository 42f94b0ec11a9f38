// Annotation files (evtx.csv) of any content: the table reader on its own and
// the notes and report flags applied to a good day's events.
#include "dlvcsv.h"
#include "dlvfuzzday.h"

using dlv::fuzz::TFuzzDay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p, size_t n)
{
    static const TFuzzDay *pDay = [] {
        auto *pd = new TFuzzDay;
        pd->PutGoodRun(1, false);
        pd->fs->LoadBin(QStringLiteral("1234567"), QStringLiteral("20160315"));
        pd->fs->LoadProfiles();
        return pd;
    }();
    const QString sName = QStringLiteral("evtx.csv");
    pDay->Put(sName, p, n);

    dlv::TCsvFile csv;
    if (csv.LoadFile(pDay->Day() + sName)) {
        QStringList slFields;
        for (int r = 0; r < csv.RecCount(); ++r) {
            csv.SplitRecord(r, slFields);
            csv.FieldStr(r, QStringLiteral("Notes"));
            csv.FieldBool(r, QStringLiteral("Report"));
            dlv::TCsvFile::SplitLine(dlv::TCsvFile::JoinLine(slFields));
        }
        csv.SetFilter(QStringLiteral("Report=1"));
        csv.RecCount();
    }
    try {
        pDay->fs->LoadEvents();
    } catch (const dlv::EDlvError &) {
    }
    pDay->ReadEvents();
    return 0;
}
