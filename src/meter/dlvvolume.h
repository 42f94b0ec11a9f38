#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace dlv {

// One mounted volume: its root folder and its volume label (empty when it has
// none or the label cannot be read).
struct TVolume
{
    QString sRoot;
    QString sLabel;
};

// Where the meter's detection gets the computer's drives from. The real source
// lists the mounted volumes; tests supply their own. Volumes() is called on the
// detection job's thread only, once per poll.
class IVolumeSource
{
public:
    virtual ~IVolumeSource() = default;
    // Every mounted volume, in root-path order.
    virtual std::vector<TVolume> Volumes() = 0;
};

// The mounted volumes of this computer (QStorageInfo). A volume's label is the
// one the system knows (QStorageInfo::name()); when that is empty (no
// /dev/disk/by-label without udev) it is read from the volume's device with
// libblkid. Stateless; used on the detection job's thread.
class TSystemVolumeSource : public IVolumeSource
{
public:
    std::vector<TVolume> Volumes() override;
    // The label stored on a block device ("/dev/..."), empty when there is
    // none or the device cannot be read.
    static QString DeviceLabel(const QByteArray &sDevice);
};

// The volume source the main window's meter detection uses: the system's volumes,
// unless a test installed a factory of its own (set it before the main window
// is created; an empty function restores the default). Main thread only.
using TVolumeSourceFactory = std::function<std::unique_ptr<IVolumeSource>()>;
void SetVolumeSourceFactory(TVolumeSourceFactory fn);
std::unique_ptr<IVolumeSource> MakeVolumeSource();

} // namespace dlv
