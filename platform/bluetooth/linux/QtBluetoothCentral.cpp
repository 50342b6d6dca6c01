#include "platform/bluetooth/linux/QtBluetoothCentral.h"

#include "platform/bluetooth/PeripheralIdentity.h"
#include "platform/bluetooth/WritePacer.h"
#include "platform/bluetooth/linux/LinkObjects.h"
#include "platform/log/PlatformLog.h"
#include "platform/dispatch/Mutex.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QThread>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vidmira::platform {

struct QtBluetoothCentral::Shared : std::enable_shared_from_this<QtBluetoothCentral::Shared> {
    using Callback = std::function<void(BluetoothCentralDelegate&)>;

    mutable threading::Mutex mutex{"QtBluetoothCentral.mutex"};
    BluetoothCentralDelegate* delegate = nullptr;
    Delivery deliver;
    BluetoothState state = BluetoothState::unknown;
    std::map<PeripheralId, PeripheralState> peripheralStates;
    std::map<PeripheralId, LinkSecurity> security;
    // BlueZ takes every write without response into buffers of its own and never says when
    // one has gone, so each link's writes are paced by answers from the peer.
    std::map<PeripheralId, WritePacer> pacers;

    void post(Callback callback)
    {
        Delivery deliverNow;
        {
            std::lock_guard lock(mutex);
            if (!delegate || !deliver)
                return;
            deliverNow = deliver;
        }
        deliverNow([self = shared_from_this(), callback = std::move(callback)] {
            BluetoothCentralDelegate* target;
            {
                std::lock_guard lock(self->mutex);
                target = self->delegate;
            }
            if (target)
                callback(*target);
        });
    }

    void setPeripheralState(const PeripheralId& id, PeripheralState value)
    {
        std::lock_guard lock(mutex);
        peripheralStates[id] = value;
        if (value == PeripheralState::disconnected) {
            security.erase(id);
            pacers.erase(id);
        }
    }
};

class QtBluetoothCentral::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared))
    {
    }

    void start()
    {
        local_ = new QBluetoothLocalDevice(this);
        // A missing adapter shows up as an error, so the handlers go in first.
        QObject::connect(local_, &QBluetoothLocalDevice::errorOccurred, this, [](QBluetoothLocalDevice::Error error) {
            logLine("Bluetooth adapter error " + std::to_string(static_cast<int>(error)) + ".");
        });
        QObject::connect(local_, &QBluetoothLocalDevice::hostModeStateChanged, this,
                         [this](QBluetoothLocalDevice::HostMode mode) { hostModeChanged(mode); });
        if (QBluetoothLocalDevice::allDevices().isEmpty() || !local_->isValid())
            publishState(BluetoothState::unsupported);
        else
            hostModeChanged(local_->hostMode());
    }

    void scan(const QUuid& service)
    {
        scanService_ = QBluetoothUuid(service);
        reported_.clear();
        if (currentState() != BluetoothState::poweredOn)
            return;
        if (!agent_) {
            agent_ = new QBluetoothDeviceDiscoveryAgent(this);
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                             [this](QBluetoothDeviceDiscoveryAgent::Error error) { discoveryError(error); });
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                             [this](const QBluetoothDeviceInfo& info) { seen(info); });
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                             [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { seen(info); });
            // BlueZ may end a scan by itself; the scan is meant to run for good.
            QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] {
                if (scanService_ && currentState() == BluetoothState::poweredOn)
                    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
            });
            agent_->setLowEnergyDiscoveryTimeout(0);
        }
        agent_->stop();
        agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }

    void stopScan()
    {
        scanService_.reset();
        if (agent_)
            agent_->stop();
    }

    void connectTo(const PeripheralId& id)
    {
        auto info = infos_.find(id);
        if (info == infos_.end() || currentState() != BluetoothState::poweredOn) {
            shared_->setPeripheralState(id, PeripheralState::disconnected);
            shared_->post([id](BluetoothCentralDelegate& d) {
                d.centralDidFailToConnect(id, QStringLiteral("Peripheral not available."));
            });
            return;
        }
        if (auto link = links_.find(id); link != links_.end()) {
            shared_->setPeripheralState(id, link->second.cameUp ? PeripheralState::connected
                                                                : PeripheralState::connecting);
            return;
        }
        auto* controller = QLowEnergyController::createCentral(info->second, this);
        links_.emplace(id, Link{LinkObjects(controller, this)});
        QObject::connect(controller, &QLowEnergyController::connected, this, [this, id] {
            auto link = links_.find(id);
            if (link == links_.end())
                return;
            link->second.cameUp = true;
            shared_->setPeripheralState(id, PeripheralState::connected);
            shared_->post([id](BluetoothCentralDelegate& d) { d.centralDidConnect(id); });
        });
        QObject::connect(controller, &QLowEnergyController::errorOccurred, this,
                         [this, id, controller](QLowEnergyController::Error) {
                             if (controller->state() == QLowEnergyController::UnconnectedState) {
                                 endLink(id, controller->errorString());
                                 return;
                             }
                             // A failed discovery on a live link is reported as such.
                             auto link = links_.find(id);
                             if (link != links_.end() && link->second.discovering) {
                                 link->second.discovering = false;
                                 const QString error = controller->errorString();
                                 shared_->post([id, error](BluetoothCentralDelegate& d) {
                                     d.peripheralDidDiscoverServices(id, {}, error);
                                 });
                             }
                         });
        // BlueZ sometimes reports only the unconnected state or only an error: either ends
        // the link, once.
        QObject::connect(controller, &QLowEnergyController::stateChanged, this,
                         [this, id, controller](QLowEnergyController::ControllerState state) {
                             if (state == QLowEnergyController::UnconnectedState)
                                 endLink(id, controller->error() == QLowEnergyController::NoError
                                                 ? BluetoothError()
                                                 : BluetoothError(controller->errorString()));
                         });
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, this, [this, id] { servicesFound(id); });
        shared_->setPeripheralState(id, PeripheralState::connecting);
        controller->connectToDevice();
    }

    void cancel(const PeripheralId& id)
    {
        auto link = links_.find(id);
        if (link == links_.end())
            return;
        if (!link->second.cameUp) {
            // A pending attempt that is given up reports nothing by itself.
            endLink(id, std::nullopt);
            return;
        }
        shared_->setPeripheralState(id, PeripheralState::disconnecting);
        link->second.controller()->disconnectFromDevice();
    }

    void discoverServices(const PeripheralId& id, const QUuid& service)
    {
        auto link = links_.find(id);
        if (link == links_.end())
            return;
        link->second.wantedService = service;
        link->second.discovering = true;
        link->second.controller()->discoverServices();
    }

    void discoverCharacteristics(const PeripheralId& id, const QUuid& serviceId, const QUuid& characteristic)
    {
        auto link = links_.find(id);
        if (link == links_.end())
            return;
        auto* service = link->second.controller()->createServiceObject(QBluetoothUuid(serviceId), this);
        if (!service) {
            shared_->post([id, serviceId](BluetoothCentralDelegate& d) {
                d.peripheralDidDiscoverCharacteristics(id, serviceId, {}, QStringLiteral("Service not available."));
            });
            return;
        }
        link->second.objects.setService(service);
        QObject::connect(service, &QLowEnergyService::stateChanged, this,
                         [this, id, serviceId, characteristic, service](QLowEnergyService::ServiceState state) {
                             if (state != QLowEnergyService::RemoteServiceDiscovered)
                                 return;
                             std::vector<QUuid> found;
                             if (service->characteristic(QBluetoothUuid(characteristic)).isValid())
                                 found.push_back(characteristic);
                             shared_->post([id, serviceId, found](BluetoothCentralDelegate& d) {
                                 d.peripheralDidDiscoverCharacteristics(id, serviceId, found, {});
                             });
                         });
        QObject::connect(service, &QLowEnergyService::errorOccurred, this,
                         [this, id, serviceId, service](QLowEnergyService::ServiceError error) {
                             const QString text = serviceErrorText(error);
                             if (error == QLowEnergyService::CharacteristicWriteError) {
                                 answered(id, text);
                             } else if (service->state() != QLowEnergyService::RemoteServiceDiscovered) {
                                 shared_->post([id, serviceId, text](BluetoothCentralDelegate& d) {
                                     d.peripheralDidDiscoverCharacteristics(id, serviceId, {}, text);
                                 });
                             }
                         });
        QObject::connect(service, &QLowEnergyService::characteristicWritten, this,
                         [this, id](const QLowEnergyCharacteristic&, const QByteArray& value) {
                             // Only the one write with response that is out is waited for;
                             // some backends also signal writes without response, which are
                             // told apart by value.
                             auto written = links_.find(id);
                             if (written == links_.end() || written->second.awaited != value)
                                 return;
                             answered(id, std::nullopt);
                         });
        service->discoverDetails();
    }

    // Hands the link's writes that may go now to BlueZ. Where nothing can take them any more,
    // they are dropped, and an owner's write with response is answered as failed.
    void issue(const PeripheralId& id, const QUuid& characteristic)
    {
        auto link = links_.find(id);
        QLowEnergyService* service = link == links_.end() ? nullptr : link->second.service();
        const QLowEnergyCharacteristic target =
            service ? service->characteristic(QBluetoothUuid(characteristic)) : QLowEnergyCharacteristic();
        std::vector<WritePacer::Write> writes;
        {
            std::lock_guard lock(shared_->mutex);
            auto pacer = shared_->pacers.find(id);
            if (pacer == shared_->pacers.end())
                return;
            writes = target.isValid() ? pacer->second.take() : pacer->second.drop();
        }
        if (!target.isValid()) {
            for (const auto& write : writes) {
                if (write.ownersResponse)
                    shared_->post([id, characteristic](BluetoothCentralDelegate& d) {
                        d.peripheralDidWriteValue(id, characteristic, QStringLiteral("The characteristic is not available."));
                    });
            }
            return;
        }
        for (const auto& write : writes) {
            if (write.withResponse) {
                link->second.awaited = write.value;
                link->second.written = characteristic;
            }
            service->writeCharacteristic(target, write.value,
                                         write.withResponse ? QLowEnergyService::WriteWithResponse
                                                            : QLowEnergyService::WriteWithoutResponse);
        }
    }

private:
    struct Link {
        LinkObjects objects;
        QUuid wantedService;
        bool cameUp = false;
        bool discovering = false;
        std::optional<QByteArray> awaited; // the value of the write with response that is out
        QUuid written;                     // and its characteristic

        QLowEnergyController* controller() const { return objects.controller<QLowEnergyController>(); }
        QLowEnergyService* service() const { return objects.service<QLowEnergyService>(); }
    };

    // The peer answered the write with response that was out, or refused it (error). The
    // owner hears of it only when it asked; what waited behind it may go now.
    void answered(const PeripheralId& id, const BluetoothError& error)
    {
        auto link = links_.find(id);
        if (link == links_.end() || !link->second.awaited)
            return;
        link->second.awaited.reset();
        const QUuid written = link->second.written;
        std::optional<WritePacer::Answer> answer;
        {
            std::lock_guard lock(shared_->mutex);
            if (auto pacer = shared_->pacers.find(id); pacer != shared_->pacers.end())
                answer = pacer->second.answered();
        }
        if (!answer)
            return;
        if (answer->ownersResponse) {
            if (!error)
                recordSecurity(id);
            shared_->post([id, written, error](BluetoothCentralDelegate& d) { d.peripheralDidWriteValue(id, written, error); });
        }
        if (answer->roomAgain)
            shared_->post([id](BluetoothCentralDelegate& d) { d.peripheralIsReadyToSendWriteWithoutResponse(id); });
        issue(id, written);
    }

    BluetoothState currentState() const
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->state;
    }

    void publishState(BluetoothState state)
    {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->state == state)
                return;
            shared_->state = state;
        }
        shared_->post([state](BluetoothCentralDelegate& d) { d.centralDidUpdateState(state); });
        if (state != BluetoothState::poweredOn) {
            if (agent_)
                agent_->stop();
            std::vector<PeripheralId> ids;
            for (const auto& [id, link] : links_)
                ids.push_back(id);
            for (const auto& id : ids)
                endLink(id, QStringLiteral("Bluetooth is off."));
        }
    }

    void hostModeChanged(QBluetoothLocalDevice::HostMode mode)
    {
        publishState(mode == QBluetoothLocalDevice::HostPoweredOff ? BluetoothState::poweredOff
                                                                   : BluetoothState::poweredOn);
    }

    void discoveryError(QBluetoothDeviceDiscoveryAgent::Error error)
    {
        switch (error) {
        case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
            publishState(BluetoothState::poweredOff);
            break;
        case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
        case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
        case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
            publishState(BluetoothState::unsupported);
            break;
        case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
            publishState(BluetoothState::unauthorized);
            break;
        default:
            logLine("Bluetooth scan error: " + agent_->errorString().toStdString());
            break;
        }
    }

    void seen(const QBluetoothDeviceInfo& info)
    {
        if (!scanService_ || !info.serviceUuids().contains(*scanService_))
            return;
        const PeripheralId id = peripheralIdForAddress(info.address().toUInt64());
        infos_[id] = info;
        const QString name = info.name();
        auto earlier = reported_.find(id);
        if (earlier != reported_.end() && earlier->second == name)
            return;
        reported_[id] = name;
        const std::optional<QString> localName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        shared_->post([id, localName](BluetoothCentralDelegate& d) { d.centralDidDiscover(id, localName, {}); });
    }

    void servicesFound(const PeripheralId& id)
    {
        auto link = links_.find(id);
        if (link == links_.end() || !link->second.discovering)
            return;
        link->second.discovering = false;
        std::vector<QUuid> found;
        for (const auto& service : link->second.controller()->services()) {
            if (service == QBluetoothUuid(link->second.wantedService))
                found.push_back(service);
        }
        shared_->post([id, found](BluetoothCentralDelegate& d) { d.peripheralDidDiscoverServices(id, found, {}); });
    }

    // BlueZ encrypts a bonded LE link as it comes up, and the dongle answers the pairing write
    // only over such a link; QtBluetooth tells the bond, not the encryption itself.
    void recordSecurity(const PeripheralId& id)
    {
        auto info = infos_.find(id);
        auto link = links_.find(id);
        LinkSecurity security;
        if (info != infos_.end() && link != links_.end() && local_) {
            const auto pairing = local_->pairingStatus(info->second.address());
            security.paired = pairing != QBluetoothLocalDevice::Unpaired;
            security.encrypted =
                security.paired && link->second.controller()->state() >= QLowEnergyController::ConnectedState;
        }
        std::lock_guard lock(shared_->mutex);
        shared_->security[id] = security;
    }

    void endLink(const PeripheralId& id, const BluetoothError& error)
    {
        auto link = links_.find(id);
        if (link == links_.end())
            return;
        const bool cameUp = link->second.cameUp;
        LinkObjects objects = std::move(link->second.objects);
        links_.erase(link);
        if (auto* controller = objects.controller<QLowEnergyController>()) {
            QObject::disconnect(controller, nullptr, this, nullptr);
            controller->disconnectFromDevice();
        }
        // The service goes with the link, its handlers too: each reconnection makes its own.
        objects.release();
        shared_->setPeripheralState(id, PeripheralState::disconnected);
        if (cameUp) {
            shared_->post([id, error](BluetoothCentralDelegate& d) { d.centralDidDisconnect(id, error); });
        } else {
            const BluetoothError failure = error ? error : BluetoothError(QStringLiteral("Connection cancelled."));
            shared_->post([id, failure](BluetoothCentralDelegate& d) { d.centralDidFailToConnect(id, failure); });
        }
    }

    static QString serviceErrorText(QLowEnergyService::ServiceError error)
    {
        switch (error) {
        case QLowEnergyService::OperationError:
            return QStringLiteral("The operation is not allowed now.");
        case QLowEnergyService::CharacteristicWriteError:
            return QStringLiteral("The characteristic write was refused.");
        case QLowEnergyService::CharacteristicReadError:
            return QStringLiteral("The characteristic read was refused.");
        case QLowEnergyService::DescriptorWriteError:
        case QLowEnergyService::DescriptorReadError:
            return QStringLiteral("A descriptor operation failed.");
        default:
            return QStringLiteral("Unknown Bluetooth error.");
        }
    }

    std::shared_ptr<Shared> shared_;
    QBluetoothLocalDevice* local_ = nullptr;
    QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
    std::optional<QBluetoothUuid> scanService_;
    std::map<PeripheralId, QString> reported_;
    std::map<PeripheralId, QBluetoothDeviceInfo> infos_;
    std::map<PeripheralId, Link> links_;
};

QtBluetoothCentral::QtBluetoothCentral()
    : shared_(std::make_shared<Shared>())
    , thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("bluetooth"));
    worker_ = new Worker(shared_);
    worker_->moveToThread(thread_.get());
    thread_->start();
}

QtBluetoothCentral::~QtBluetoothCentral()
{
    detach();
    QMetaObject::invokeMethod(worker_, [worker = worker_] { delete worker; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

void QtBluetoothCentral::attach(BluetoothCentralDelegate* delegate, Delivery deliver)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->delegate = delegate;
        shared_->deliver = std::move(deliver);
    }
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->start(); }, Qt::QueuedConnection);
}

void QtBluetoothCentral::detach()
{
    std::lock_guard lock(shared_->mutex);
    shared_->delegate = nullptr;
}

BluetoothState QtBluetoothCentral::state() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->state;
}

void QtBluetoothCentral::scanForPeripherals(const QUuid& service)
{
    QMetaObject::invokeMethod(worker_, [worker = worker_, service] { worker->scan(service); }, Qt::QueuedConnection);
}

void QtBluetoothCentral::stopScan()
{
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->stopScan(); }, Qt::QueuedConnection);
}

void QtBluetoothCentral::connect(const PeripheralId& peripheral)
{
    shared_->setPeripheralState(peripheral, PeripheralState::connecting);
    QMetaObject::invokeMethod(worker_, [worker = worker_, peripheral] { worker->connectTo(peripheral); },
                              Qt::QueuedConnection);
}

void QtBluetoothCentral::cancelConnection(const PeripheralId& peripheral)
{
    QMetaObject::invokeMethod(worker_, [worker = worker_, peripheral] { worker->cancel(peripheral); },
                              Qt::QueuedConnection);
}

PeripheralState QtBluetoothCentral::peripheralState(const PeripheralId& peripheral) const
{
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->peripheralStates.find(peripheral);
    return it == shared_->peripheralStates.end() ? PeripheralState::disconnected : it->second;
}

void QtBluetoothCentral::discoverServices(const PeripheralId& peripheral, const QUuid& service)
{
    QMetaObject::invokeMethod(worker_, [worker = worker_, peripheral, service] {
        worker->discoverServices(peripheral, service);
    }, Qt::QueuedConnection);
}

void QtBluetoothCentral::discoverCharacteristics(const PeripheralId& peripheral, const QUuid& service,
                                                 const QUuid& characteristic)
{
    QMetaObject::invokeMethod(worker_, [worker = worker_, peripheral, service, characteristic] {
        worker->discoverCharacteristics(peripheral, service, characteristic);
    }, Qt::QueuedConnection);
}

void QtBluetoothCentral::writeValue(const PeripheralId& peripheral, const QUuid& characteristic,
                                    const QByteArray& value, WriteType type)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pacers[peripheral].submit(value, type);
    }
    QMetaObject::invokeMethod(worker_, [worker = worker_, peripheral, characteristic] {
        worker->issue(peripheral, characteristic);
    }, Qt::QueuedConnection);
}

bool QtBluetoothCentral::canSendWriteWithoutResponse(const PeripheralId& peripheral) const
{
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->pacers.find(peripheral);
    return it == shared_->pacers.end() || it->second.hasRoom();
}

LinkSecurity QtBluetoothCentral::linkSecurity(const PeripheralId& peripheral) const
{
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->security.find(peripheral);
    return it == shared_->security.end() ? LinkSecurity{} : it->second;
}

BluetoothCentralPtr makeSystemBluetoothCentral()
{
    return std::make_shared<QtBluetoothCentral>();
}

} // namespace vidmira::platform
