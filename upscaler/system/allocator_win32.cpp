// On Windows, OpenCV's pictures and network buffers and the C++ heap come from mimalloc.
//
// The system heap gives a freed block larger than about half a megabyte back to the system and maps fresh zeroed
// pages for the next one; the network asks for tens of megabytes in every layer of every tile, and under Wine
// mapping and touching fresh pages is slow. mimalloc keeps freed memory for the next request. Two standard hooks
// carry it: cv::Mat's default allocator (every picture and the network's blobs) and the replaceable global
// operator new and delete (the layers' work buffers). OpenCV's own fastMalloc is plain malloc on mingw-w64 and
// stays so. Linked into each program, not the library, so that a program cannot leave it out by accident.
#include <mimalloc-new-delete.h>
#include <mimalloc.h>

#include <opencv2/core.hpp>

namespace {

// OpenCV's own values (private headers): the steps' "not given" mark and the samples' alignment.
const size_t auto_step = 0x7fffffff;
const size_t sample_alignment = 64;

// OpenCV's standard allocator, with mimalloc for the samples.
class MimallocMatAllocator : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step != nullptr) {
                if (data0 != nullptr && step[i] != auto_step) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= sizes[i];
        }
        uchar* data = static_cast<uchar*>(data0);
        if (data == nullptr) {
            data = static_cast<uchar*>(mi_malloc_aligned(total, sample_alignment));
            // As OpenCV's allocator does: callers catch this for pictures too large for memory.
            if (data == nullptr)
                CV_Error_(cv::Error::StsNoMem, ("Failed to allocate %llu bytes", (unsigned long long)total));
        }
        cv::UMatData* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        if (data0 != nullptr) u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        CV_Assert(u->urefcount == 0);
        CV_Assert(u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) mi_free(u->origdata);
        delete u;
    }
};

// Never destroyed: pictures held by other static objects are freed through it at exit.
struct Install {
    Install() {
        // A network's feature maps (a 288x288 tile of 64 channels is 21 MB) are larger than mimalloc keeps in its own
        // segments: each would be mapped fresh and given back on free, ten times the page faults of the Linux build.
        // Taken from one range committed up front instead (pages are only made when first touched), they reuse the
        // same pages. Larger pictures than the range holds take the slower way.
        mi_reserve_os_memory(size_t(1) << 30, true, false);
        cv::Mat::setDefaultAllocator(new MimallocMatAllocator);
    }
} install;

}  // namespace
