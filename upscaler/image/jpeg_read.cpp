// Decodes a JPEG file once, strictly, to find damage the lenient decoders paper over, and takes
// out its ICC profile and EXIF block.
//
// libjpeg treats a missing end or a bad Huffman code as a warning: it fills the rest of the
// picture with grey and reports success, so a half-copied photo would convert "fine" and replace
// a good earlier result. This pass decodes every scanline with a hook on those warnings. Stray
// bytes before a marker are only noted by libjpeg and are left alone here too: many cameras and
// editors write them and the picture is whole.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "upscaler/image/image_decode.h"
#include "upscaler/image/jpeg_exif.h"

namespace {

struct StrictErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    int damage_code;  // 0, or the libjpeg message code that meant lost picture data
};

bool means_lost_data(int code) {
    return code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
           code == JWRN_ARITH_BAD_CODE || code == JWRN_MUST_RESYNC;
}

void on_error_exit(j_common_ptr cinfo) {
    StrictErrors* e = reinterpret_cast<StrictErrors*>(cinfo->err);
    std::longjmp(e->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
    StrictErrors* e = reinterpret_cast<StrictErrors*>(cinfo->err);
    if (level < 0 && e->damage_code == 0 && means_lost_data(cinfo->err->msg_code)) {
        e->damage_code = cinfo->err->msg_code;
        std::longjmp(e->jump, 1);
    }
}

const unsigned icc_marker = JPEG_APP0 + 2;

// The profile (libjpeg joins its APP2 pieces) and the first APP1 segment that holds EXIF.
void take_metadata(jpeg_decompress_struct* cinfo, DecodedImage* image) {
    JOCTET* icc = nullptr;
    unsigned int icc_size = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &icc_size) && icc != nullptr) image->icc.assign(icc, icc + icc_size);
    std::free(icc);
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        const size_t signature_size = sizeof jpeg_exif_signature;
        if (m->marker != jpeg_exif_marker || m->data_length <= signature_size ||
            std::memcmp(m->data, jpeg_exif_signature, signature_size) != 0)
            continue;
        image->exif.assign(m->data + signature_size, m->data + m->data_length);
        break;
    }
}

// Only plain locals here: libjpeg's errors come back by longjmp.
int decode_all(const Bytes& file, const SizeLimit& limit, StrictErrors* errors, jpeg_decompress_struct* cinfo,
               std::vector<unsigned char>* row, DecodedImage* image, std::string* refused) {
    if (setjmp(errors->jump)) return -1;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(cinfo, jpeg_exif_marker, 0xFFFF);
    jpeg_save_markers(cinfo, icc_marker, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    if (check_decoded_size(limit, cinfo->image_width, cinfo->image_height, refused) != decode_ok) return 1;
    take_metadata(cinfo, image);
    cinfo->dct_method = JDCT_IFAST;
    jpeg_start_decompress(cinfo);
    row->resize(size_t(cinfo->output_width) * size_t(cinfo->output_components));
    JSAMPROW rows[1] = {row->data()};
    while (cinfo->output_scanline < cinfo->output_height) jpeg_read_scanlines(cinfo, rows, 1);
    jpeg_finish_decompress(cinfo);
    return 0;
}

}  // namespace

int read_jpeg_checked(const Bytes& file, const SizeLimit& limit, DecodedImage* image, std::string* reason) {
    StrictErrors errors;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = on_error_exit;
    errors.mgr.emit_message = on_message;
    errors.damage_code = 0;
    std::vector<unsigned char> row;
    std::string refused;
    const int status = decode_all(file, limit, &errors, &cinfo, &row, image, &refused);
    const bool cut_short = errors.damage_code == JWRN_JPEG_EOF;
    jpeg_destroy_decompress(&cinfo);
    if (status == 0) return decode_ok;
    if (status == 1) {
        *reason = refused;
        return decode_too_large;
    }
    if (cut_short)
        *reason = "the JPEG file is cut short (incomplete download or copy?)";
    else if (errors.damage_code != 0)
        *reason = "the JPEG file's picture data is corrupt";
    else
        *reason = "not a readable JPEG image";
    return -1;
}
