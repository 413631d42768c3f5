// Decodes a JPEG file once, strictly, to find damage the lenient decoders paper over.
//
// libjpeg treats a missing end or a bad Huffman code as a warning: it fills the rest of the
// picture with grey and reports success, so a half-copied photo would convert "fine" and replace
// a good earlier result. This pass decodes every scanline with a hook on those warnings. Stray
// bytes before a marker are only noted by libjpeg and are left alone here too: many cameras and
// editors write them and the picture is whole.
#include "upscaler/jpeg_check.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "upscaler/files.h"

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

// Only plain locals here: libjpeg's errors come back by longjmp.
int decode_all(std::FILE* f, StrictErrors* errors, jpeg_decompress_struct* cinfo, std::vector<unsigned char>* row) {
  if (setjmp(errors->jump)) return -1;
  jpeg_create_decompress(cinfo);
  jpeg_stdio_src(cinfo, f);
  jpeg_read_header(cinfo, TRUE);
  cinfo->dct_method = JDCT_IFAST;
  jpeg_start_decompress(cinfo);
  row->resize(size_t(cinfo->output_width) * size_t(cinfo->output_components));
  JSAMPROW rows[1] = {row->data()};
  while (cinfo->output_scanline < cinfo->output_height) jpeg_read_scanlines(cinfo, rows, 1);
  jpeg_finish_decompress(cinfo);
  return 0;
}

}  // namespace

bool looks_like_jpeg(const std::string& path) {
  std::FILE* f = file_open_read(path);
  if (f == nullptr) return false;
  unsigned char head[3] = {};
  const size_t got = std::fread(head, 1, 3, f);
  std::fclose(f);
  return got == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

int check_jpeg_whole(const std::string& path, std::string* reason) {
  std::FILE* f = file_open_read(path);
  if (f == nullptr) {
    *reason = "the file cannot be opened";
    return -1;
  }
  StrictErrors errors;
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_error_exit;
  errors.mgr.emit_message = on_message;
  errors.damage_code = 0;
  std::vector<unsigned char> row;
  const int status = decode_all(f, &errors, &cinfo, &row);
  const bool cut_short = errors.damage_code == JWRN_JPEG_EOF;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  if (status == 0) return 0;
  if (cut_short) *reason = "the JPEG file is cut short (incomplete download or copy?)";
  else if (errors.damage_code != 0) *reason = "the JPEG file's picture data is corrupt";
  else *reason = "not a readable JPEG image";
  return -1;
}
