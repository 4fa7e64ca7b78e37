#include "engine/text/icu_data_windows.h"

#include "engine/app_paths.h"

#include <QDir>
#include <QFile>

#include <unicode/udata.h>
#include <unicode/utypes.h>

namespace converter {
namespace {

// ICU keeps the pointer it is given, so the mapping lives as long as the process.
class MappedIcuData {
public:
    MappedIcuData() : file_(QDir(base_dir()).filePath(QStringLiteral(U_ICUDATA_NAME ".dat")))
    {
        if (!file_.open(QIODevice::ReadOnly))
            return;
        const uchar* data = file_.map(0, file_.size());
        if (!data)
            return;
        UErrorCode status = U_ZERO_ERROR;
        udata_setCommonData(data, &status);
    }

private:
    QFile file_;
};

} // namespace

void load_icu_data()
{
    static const MappedIcuData data;
}

} // namespace converter
