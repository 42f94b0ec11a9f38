#include "dlvvolume.h"

#include <QStorageInfo>
#include <algorithm>
#include <map>

#include <blkid/blkid.h>

namespace dlv {

namespace {

TVolumeSourceFactory &VolumeSourceFactory()
{
    static TVolumeSourceFactory fn;
    return fn;
}

} // namespace

QString TSystemVolumeSource::DeviceLabel(const QByteArray &sDevice)
{
    // Only real block devices: probing "tmpfs" or "overlay" would open a file
    // of that name in the working folder.
    if (!sDevice.startsWith("/dev/"))
        return QString();
    blkid_probe pr = blkid_new_probe_from_filename(sDevice.constData());
    if (!pr)
        return QString();
    QString sLabel;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(pr) == 0) {
        const char *psz = nullptr;
        size_t nLen = 0;
        if (blkid_probe_lookup_value(pr, "LABEL", &psz, &nLen) == 0 && psz)
            sLabel = QString::fromUtf8(psz);
    }
    blkid_free_probe(pr);
    return sLabel;
}

std::vector<TVolume> TSystemVolumeSource::Volumes()
{
    std::vector<TVolume> aVolumes;
    // A device mounted at several places is probed once per poll.
    std::map<QByteArray, QString> mapLabels;
    for (const QStorageInfo &si : QStorageInfo::mountedVolumes()) {
        if (!si.isValid())
            continue;
        TVolume v { si.rootPath(), si.name() };
        if (v.sLabel.isEmpty()) {
            const QByteArray sDevice = si.device();
            auto it = mapLabels.find(sDevice);
            if (it == mapLabels.end())
                it = mapLabels.emplace(sDevice, DeviceLabel(sDevice)).first;
            v.sLabel = it->second;
        }
        aVolumes.push_back(std::move(v));
    }
    std::sort(aVolumes.begin(), aVolumes.end(),
        [](const TVolume &a, const TVolume &b) { return a.sRoot < b.sRoot; });
    return aVolumes;
}

void SetVolumeSourceFactory(TVolumeSourceFactory fn)
{
    VolumeSourceFactory() = std::move(fn);
}

std::unique_ptr<IVolumeSource> MakeVolumeSource()
{
    if (const auto &fn = VolumeSourceFactory())
        return fn();
    return std::make_unique<TSystemVolumeSource>();
}

} // namespace dlv
