#include "tests/fakes/FakeV4l2System.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace vidmira::testing {

using platform::v4l2::V4l2Fraction;

namespace {

constexpr std::int64_t bufferOffsetStep = 0x100000;

void copyText(__u8* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

const char* requestName(unsigned long request)
{
    switch (request) {
    case VIDIOC_QUERYCAP: return "QUERYCAP";
    case VIDIOC_ENUM_FMT: return "ENUM_FMT";
    case VIDIOC_ENUM_FRAMESIZES: return "ENUM_FRAMESIZES";
    case VIDIOC_ENUM_FRAMEINTERVALS: return "ENUM_FRAMEINTERVALS";
    case VIDIOC_G_FMT: return "G_FMT";
    case VIDIOC_S_FMT: return "S_FMT";
    case VIDIOC_TRY_FMT: return "TRY_FMT";
    case VIDIOC_G_PARM: return "G_PARM";
    case VIDIOC_S_PARM: return "S_PARM";
    case VIDIOC_REQBUFS: return "REQBUFS";
    case VIDIOC_QUERYBUF: return "QUERYBUF";
    case VIDIOC_QBUF: return "QBUF";
    case VIDIOC_DQBUF: return "DQBUF";
    case VIDIOC_STREAMON: return "STREAMON";
    case VIDIOC_STREAMOFF: return "STREAMOFF";
    default: return "OTHER";
    }
}

// a/b < c/d for positive fractions
bool shorter(V4l2Fraction a, V4l2Fraction b)
{
    return std::uint64_t(a.numerator) * b.denominator < std::uint64_t(b.numerator) * a.denominator;
}

} // namespace

struct FakeV4l2System::Node {
    FakeNodeTable table;
    bool present = true;
    bool heldElsewhere = false;
    int openError = 0;
    int streamError = 0;
    int openCount = 0;
    std::uint32_t grantedBuffers = 0;
    v4l2_pix_format format{};
    V4l2Fraction interval{1, 30};
    bool streaming = false;
    int owner = -1;      // the descriptor whose buffers are allocated
    int privileged = -1; // the descriptor that changed the format first (uvcvideo's rule)
    std::vector<Buffer> buffers;
    std::deque<std::uint32_t> queued;
    std::uint64_t sequence = 0;
    std::vector<std::string> calls;

    const FakePixelFormat* pixelFormat(std::uint32_t fourcc) const
    {
        for (const auto& f : table.formats)
            if (f.fourcc == fourcc)
                return &f;
        return nullptr;
    }

    const FakeFrameSize* sizeEntry(const FakePixelFormat& f, std::uint32_t width, std::uint32_t height) const
    {
        for (const auto& s : f.sizes) {
            if (s.type == FakeFrameSize::Type::discrete) {
                if (s.width == width && s.height == height)
                    return &s;
            } else if (width >= s.minWidth && width <= s.maxWidth && height >= s.minHeight && height <= s.maxHeight) {
                return &s;
            }
        }
        return nullptr;
    }
};

FakeV4l2System::FakeV4l2System() = default;
FakeV4l2System::~FakeV4l2System() = default;

void FakeV4l2System::addNode(const FakeNodeTable& table)
{
    std::lock_guard lock(mutex_);
    auto node = std::make_unique<Node>();
    node->table = table;
    if (!table.formats.empty() && !table.formats.front().sizes.empty()) {
        const auto& f = table.formats.front();
        const auto& s = f.sizes.front();
        node->format.pixelformat = f.fourcc;
        node->format.width = s.type == FakeFrameSize::Type::discrete ? s.width : s.maxWidth;
        node->format.height = s.type == FakeFrameSize::Type::discrete ? s.height : s.maxHeight;
        fit(*node, node->format);
        node->interval = nearestInterval(*node, {1, 1000});
    }
    // A node plugged in again under the same name is a new node; descriptors still open on
    // the old one keep answering as a vanished node does.
    if (auto old = nodes_.find(table.devNode); old != nodes_.end())
        unplugged_.push_back(std::move(old->second));
    nodes_[table.devNode] = std::move(node);
}

void FakeV4l2System::unplug(const std::string& devNode)
{
    std::lock_guard lock(mutex_);
    nodes_.at(devNode)->present = false;
    changed_.notify_all();
}

void FakeV4l2System::setHeldElsewhere(const std::string& devNode, bool held)
{
    std::lock_guard lock(mutex_);
    nodes_.at(devNode)->heldElsewhere = held;
}

void FakeV4l2System::setGrantedBuffers(const std::string& devNode, std::uint32_t count)
{
    std::lock_guard lock(mutex_);
    nodes_.at(devNode)->grantedBuffers = count;
}

void FakeV4l2System::setOpenError(const std::string& devNode, int error)
{
    std::lock_guard lock(mutex_);
    nodes_.at(devNode)->openError = error;
}

void FakeV4l2System::failStreaming(const std::string& devNode, int error)
{
    std::lock_guard lock(mutex_);
    nodes_.at(devNode)->streamError = error;
    changed_.notify_all();
}

bool FakeV4l2System::pushFrame(const std::string& devNode, const std::vector<std::uint8_t>& bytes, bool errorFlag)
{
    std::lock_guard lock(mutex_);
    reapClosedLocked();
    Node& node = *nodes_.at(devNode);
    if (!node.present || !node.streaming || node.queued.empty())
        return false;
    Buffer& buffer = node.buffers[node.queued.front()];
    node.queued.pop_front();
    const std::size_t size = std::min(bytes.size(), buffer.memory.size());
    std::memcpy(buffer.memory.data(), bytes.data(), size);
    buffer.bytesUsed = std::uint32_t(size);
    buffer.error = errorFlag;
    buffer.state = Buffer::State::done;
    buffer.sequence = ++node.sequence;
    changed_.notify_all();
    return true;
}

std::vector<std::string> FakeV4l2System::takeCalls(const std::string& devNode)
{
    std::lock_guard lock(mutex_);
    return std::exchange(nodes_.at(devNode)->calls, {});
}

bool FakeV4l2System::isStreaming(const std::string& devNode) const
{
    std::lock_guard lock(mutex_);
    reapClosedLocked();
    return nodes_.at(devNode)->streaming;
}

v4l2_pix_format FakeV4l2System::currentFormat(const std::string& devNode) const
{
    std::lock_guard lock(mutex_);
    return nodes_.at(devNode)->format;
}

V4l2Fraction FakeV4l2System::currentInterval(const std::string& devNode) const
{
    std::lock_guard lock(mutex_);
    return nodes_.at(devNode)->interval;
}

int FakeV4l2System::openDescriptors(const std::string& devNode) const
{
    std::lock_guard lock(mutex_);
    reapClosedLocked();
    return nodes_.at(devNode)->openCount;
}

int FakeV4l2System::mappedBuffers() const
{
    std::lock_guard lock(mutex_);
    return mapped_;
}

platform::v4l2::V4l2System::Opened FakeV4l2System::openDescriptor(Node* node)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return {platform::FileDescriptor(), errno};
    descriptors_[ends[0]] = {node, platform::FileDescriptor(ends[1]), false};
    return {platform::FileDescriptor(ends[0]), 0};
}

void FakeV4l2System::reapClosedLocked() const
{
    for (auto it = descriptors_.begin(); it != descriptors_.end();) {
        pollfd other{it->second.driverEnd.get(), 0, 0};
        if (::poll(&other, 1, 0) == 1 && (other.revents & POLLHUP) != 0) {
            if (it->second.node)
                closedLocked(it->first, *it->second.node);
            it = descriptors_.erase(it);
            changed_.notify_all();
        } else {
            ++it;
        }
    }
}

void FakeV4l2System::closedLocked(int fd, Node& node) const
{
    --node.openCount;
    if (node.privileged == fd)
        node.privileged = -1;
    if (node.owner == fd) {
        // Closing the owning descriptor stops streaming and frees the buffers.
        node.streaming = false;
        node.owner = -1;
        node.buffers.clear();
        node.queued.clear();
    }
}

platform::v4l2::V4l2System::Opened FakeV4l2System::open(const std::string& path)
{
    std::lock_guard lock(mutex_);
    reapClosedLocked();
    auto found = nodes_.find(path);
    if (found == nodes_.end() || !found->second->present)
        return {platform::FileDescriptor(), ENOENT};
    if (found->second->openError)
        return {platform::FileDescriptor(), found->second->openError};
    auto opened = openDescriptor(found->second.get());
    if (opened.fd.valid())
        ++found->second->openCount;
    return opened;
}

FakeV4l2System::Node* FakeV4l2System::nodeForFd(int fd)
{
    auto found = descriptors_.find(fd);
    return found == descriptors_.end() ? nullptr : found->second.node;
}

int FakeV4l2System::ioctl(int fd, unsigned long request, void* argument)
{
    std::lock_guard lock(mutex_);
    reapClosedLocked();
    Node* node = nodeForFd(fd);
    if (!node)
        return -EBADF;
    if (request != VIDIOC_DQBUF && request != VIDIOC_QBUF)
        node->calls.emplace_back(requestName(request));
    if (!node->present)
        return -ENODEV;
    if (node->streamError != 0 && request == VIDIOC_DQBUF)
        return -node->streamError;
    const int result = handle(*node, fd, request, argument);
    changed_.notify_all();
    return result;
}

bool FakeV4l2System::fit(const Node& node, v4l2_pix_format& format) const
{
    const FakePixelFormat* f = node.pixelFormat(format.pixelformat);
    if (!f) {
        if (node.table.formats.empty())
            return false;
        f = &node.table.formats.front(); // drivers substitute a format of their own
    }
    if (f->sizes.empty())
        return false;
    std::uint32_t width = 0, height = 0;
    std::int64_t best = -1;
    for (const auto& s : f->sizes) {
        std::uint32_t w, h;
        if (s.type == FakeFrameSize::Type::discrete) {
            w = s.width;
            h = s.height;
        } else {
            w = std::clamp(format.width, s.minWidth, s.maxWidth);
            h = std::clamp(format.height, s.minHeight, s.maxHeight);
            w -= (w - s.minWidth) % std::max(1u, s.stepWidth);
            h -= (h - s.minHeight) % std::max(1u, s.stepHeight);
        }
        const std::int64_t distance = std::llabs(std::int64_t(w) - format.width) + std::llabs(std::int64_t(h) - format.height);
        if (best < 0 || distance < best) {
            best = distance;
            width = w;
            height = h;
        }
    }
    format.pixelformat = f->fourcc;
    format.width = width;
    format.height = height;
    format.field = V4L2_FIELD_NONE;
    switch (f->fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        format.bytesperline = width * 2;
        format.sizeimage = width * height * 2;
        break;
    case V4L2_PIX_FMT_NV12:
        format.bytesperline = width;
        format.sizeimage = width * height * 3 / 2;
        break;
    default:
        format.bytesperline = 0;
        format.sizeimage = width * height * 2;
        break;
    }
    format.colorspace = f->colorimetry.colorspace;
    format.xfer_func = std::uint8_t(f->colorimetry.xferFunc);
    format.ycbcr_enc = std::uint8_t(f->colorimetry.ycbcrEnc);
    format.quantization = std::uint8_t(f->colorimetry.quantization);
    return true;
}

V4l2Fraction FakeV4l2System::nearestInterval(const Node& node, V4l2Fraction wanted) const
{
    const FakePixelFormat* f = node.pixelFormat(node.format.pixelformat);
    const FakeFrameSize* s = f ? node.sizeEntry(*f, node.format.width, node.format.height) : nullptr;
    if (!s)
        return node.interval;
    const auto& intervals = s->intervals;
    if (intervals.type != FakeIntervals::Type::discrete) {
        if (shorter(wanted, intervals.min))
            return intervals.min;
        if (shorter(intervals.max, wanted))
            return intervals.max;
        return wanted;
    }
    if (intervals.discrete.empty())
        return node.interval;
    V4l2Fraction best = intervals.discrete.front();
    for (const auto& candidate : intervals.discrete)
        if (std::abs(candidate.seconds() - wanted.seconds()) < std::abs(best.seconds() - wanted.seconds()))
            best = candidate;
    return best;
}

int FakeV4l2System::handle(Node& node, int fd, unsigned long request, void* argument)
{
    const bool captures = (node.table.deviceCaps & V4L2_CAP_VIDEO_CAPTURE) != 0;
    // Like uvcvideo, the first descriptor that sets a format, an interval or buffers holds
    // the device until it is closed; every other descriptor gets EBUSY for those.
    const bool otherOwner = node.heldElsewhere || (node.privileged >= 0 && node.privileged != fd);
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(argument);
        *cap = {};
        copyText(cap->driver, sizeof cap->driver, node.table.driver);
        copyText(cap->card, sizeof cap->card, node.table.card);
        copyText(cap->bus_info, sizeof cap->bus_info, node.table.busInfo);
        cap->device_caps = node.table.deviceCaps;
        // capabilities describes the whole physical device, all its nodes together: on
        // UVC's metadata node it still holds video capture. Only device_caps tells nodes apart.
        cap->capabilities = V4L2_CAP_DEVICE_CAPS;
        for (const auto& [name, other] : nodes_)
            if (other->table.busInfo == node.table.busInfo)
                cap->capabilities |= other->table.deviceCaps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(argument);
        if (!captures || desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= node.table.formats.size())
            return -EINVAL;
        const auto& f = node.table.formats[desc->index];
        desc->pixelformat = f.fourcc;
        desc->flags = f.compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
        copyText(desc->description, sizeof desc->description, f.description);
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        const FakePixelFormat* f = node.pixelFormat(size->pixel_format);
        if (!f || size->index >= f->sizes.size())
            return -EINVAL;
        const auto& s = f->sizes[size->index];
        if (s.type == FakeFrameSize::Type::discrete) {
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete = {s.width, s.height};
        } else {
            if (size->index != 0)
                return -EINVAL;
            size->type = s.type == FakeFrameSize::Type::stepwise ? V4L2_FRMSIZE_TYPE_STEPWISE
                                                                 : V4L2_FRMSIZE_TYPE_CONTINUOUS;
            size->stepwise = {s.minWidth, s.maxWidth, s.stepWidth, s.minHeight, s.maxHeight, s.stepHeight};
        }
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(argument);
        const FakePixelFormat* f = node.pixelFormat(interval->pixel_format);
        const FakeFrameSize* s = f ? node.sizeEntry(*f, interval->width, interval->height) : nullptr;
        if (!s)
            return -EINVAL;
        const auto& intervals = s->intervals;
        if (intervals.type == FakeIntervals::Type::discrete) {
            if (interval->index >= intervals.discrete.size())
                return -EINVAL;
            interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            const auto& d = intervals.discrete[interval->index];
            interval->discrete = {d.numerator, d.denominator};
            return 0;
        }
        if (interval->index != 0)
            return -EINVAL;
        interval->type = intervals.type == FakeIntervals::Type::stepwise ? V4L2_FRMIVAL_TYPE_STEPWISE
                                                                         : V4L2_FRMIVAL_TYPE_CONTINUOUS;
        interval->stepwise.min = {intervals.min.numerator, intervals.min.denominator};
        interval->stepwise.max = {intervals.max.numerator, intervals.max.denominator};
        interval->stepwise.step = {intervals.step.numerator, intervals.step.denominator};
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto* format = static_cast<v4l2_format*>(argument);
        if (!captures || format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        format->fmt.pix = node.format;
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(argument);
        if (!captures || format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        // Drivers refuse a new format while buffers of the old one are allocated, streaming
        // or not (vb2_is_busy; uvcvideo checks the same): they must be freed with REQBUFS 0.
        if (request == VIDIOC_S_FMT && (otherOwner || node.streaming || !node.buffers.empty()))
            return -EBUSY;
        if (!fit(node, format->fmt.pix))
            return -EINVAL;
        if (request == VIDIOC_S_FMT) {
            node.privileged = fd;
            node.format = format->fmt.pix;
            node.interval = nearestInterval(node, node.interval);
        }
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(argument);
        if (!captures || parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (!node.table.streamParameters)
            return -ENOTTY;
        if (request == VIDIOC_S_PARM && !node.table.timePerFrame)
            return -ENOTTY;
        if (request == VIDIOC_S_PARM) {
            if (otherOwner || node.streaming)
                return -EBUSY;
            node.privileged = fd;
            const auto& wanted = parm->parm.capture.timeperframe;
            if (wanted.numerator && wanted.denominator)
                node.interval = nearestInterval(node, {wanted.numerator, wanted.denominator});
        }
        parm->parm.capture = {};
        parm->parm.capture.capability = node.table.timePerFrame ? V4L2_CAP_TIMEPERFRAME : 0;
        parm->parm.capture.timeperframe = {node.interval.numerator, node.interval.denominator};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(argument);
        if (req->memory != V4L2_MEMORY_MMAP || req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (otherOwner || node.streaming)
            return -EBUSY;
        node.buffers.clear();
        node.queued.clear();
        if (req->count == 0) {
            node.owner = -1;
            return 0;
        }
        req->count = node.grantedBuffers ? node.grantedBuffers : std::min<std::uint32_t>(req->count, 8);
        node.privileged = fd;
        node.buffers.resize(req->count);
        for (auto& buffer : node.buffers)
            buffer.memory.resize(node.format.sizeimage);
        node.owner = fd;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (node.owner != fd)
            return -EBUSY;
        if (buffer->index >= node.buffers.size())
            return -EINVAL;
        Buffer& b = node.buffers[buffer->index];
        if (request == VIDIOC_QUERYBUF) {
            buffer->length = std::uint32_t(b.memory.size());
            buffer->m.offset = std::uint32_t(buffer->index * bufferOffsetStep);
            return 0;
        }
        if (b.state == Buffer::State::queued)
            return -EINVAL;
        b.state = Buffer::State::queued;
        node.queued.push_back(buffer->index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (node.owner != fd)
            return -EBUSY;
        Buffer* oldest = nullptr;
        std::uint32_t index = 0;
        for (std::uint32_t i = 0; i < node.buffers.size(); ++i) {
            Buffer& b = node.buffers[i];
            if (b.state == Buffer::State::done && (!oldest || b.sequence < oldest->sequence)) {
                oldest = &b;
                index = i;
            }
        }
        if (!oldest)
            return -EAGAIN;
        oldest->state = Buffer::State::dequeued;
        buffer->index = index;
        buffer->bytesused = oldest->bytesUsed;
        buffer->flags = oldest->error ? V4L2_BUF_FLAG_ERROR : 0;
        buffer->sequence = std::uint32_t(oldest->sequence);
        return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        if (node.owner != fd)
            return -EBUSY;
        node.streaming = request == VIDIOC_STREAMON;
        if (!node.streaming) {
            for (auto& b : node.buffers)
                b.state = Buffer::State::dequeued;
            node.queued.clear();
        }
        return 0;
    default:
        return -ENOTTY;
    }
}

void* FakeV4l2System::mmap(int fd, std::size_t length, std::int64_t offset, int* error)
{
    std::lock_guard lock(mutex_);
    reapClosedLocked();
    Node* node = nodeForFd(fd);
    const auto index = std::size_t(offset / bufferOffsetStep);
    if (!node || !node->present || index >= node->buffers.size() || node->buffers[index].memory.size() < length) {
        if (error)
            *error = node && !node->present ? ENODEV : EINVAL;
        return nullptr;
    }
    ++mapped_;
    return node->buffers[index].memory.data();
}

int FakeV4l2System::munmap(void*, std::size_t)
{
    std::lock_guard lock(mutex_);
    --mapped_;
    return 0;
}

platform::v4l2::V4l2System::Opened FakeV4l2System::openWakeup()
{
    std::lock_guard lock(mutex_);
    reapClosedLocked();
    return openDescriptor(nullptr);
}

void FakeV4l2System::signalWakeup(int wakeFd)
{
    std::lock_guard lock(mutex_);
    if (auto found = descriptors_.find(wakeFd); found != descriptors_.end())
        found->second.woken = true;
    changed_.notify_all();
}

void FakeV4l2System::clearWakeup(int wakeFd)
{
    std::lock_guard lock(mutex_);
    if (auto found = descriptors_.find(wakeFd); found != descriptors_.end())
        found->second.woken = false;
}

platform::v4l2::V4l2System::PollResult FakeV4l2System::poll(int fd, int wakeFd, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    PollResult result;
    auto ready = [&] {
        Node* node = nodeForFd(fd);
        result = {};
        if (!node) {
            result.hangUp = true;
            return true;
        }
        result.hangUp = !node->present || node->streamError != 0;
        result.readable = node->present
            && std::any_of(node->buffers.begin(), node->buffers.end(),
                           [](const Buffer& b) { return b.state == Buffer::State::done; });
        auto wake = descriptors_.find(wakeFd);
        result.woken = wake != descriptors_.end() && wake->second.woken;
        return result.hangUp || result.readable || result.woken;
    };
    if (timeoutMs < 0)
        changed_.wait(lock, ready);
    else
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    return result;
}

} // namespace vidmira::testing
