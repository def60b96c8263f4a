/*
 * Encodes a sine tone to an Ogg Vorbis stream in memory and can alter the length such a stream
 * claims. Samples pass from the analysis buffer through blocks and packets to pages, whose bytes
 * are appended to the result; each stage is drained before more samples go in.
 */
#include "OggTestFiles.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace BundleTest {

std::vector<uint8_t> OggTone(int channels, int rate, int frames, int serial) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0) throw std::runtime_error("encoder refused the format");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    std::vector<uint8_t> out;
    ogg_page page;
    const auto append = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet id, comments, setup;
    vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &setup);
    ogg_stream_packetin(&stream, &id);
    ogg_stream_packetin(&stream, &comments);
    // The three headers go in this order before any audio, and the flush below ends their last
    // page so that audio starts on a new one.
    ogg_stream_packetin(&stream, &setup);
    while (ogg_stream_flush(&stream, &page)) append();

    // Written in slices as a real encoder is fed; a slice of none ends the stream.
    constexpr int kSlice = 1024;
    for (int at = 0;; at += kSlice) {
        // For 3,000 frames the counts are 1024, 1024, 952 and then 0.
        const int count = std::clamp(frames - at, 0, kSlice);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i) buffer[c][i] = ToneSample(at + i, rate);
        }
        // A count of zero marks the end, after which the encoder releases its last blocks, so the
        // loop breaks only after draining them.
        vorbis_analysis_wrote(&dsp, count);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) append();
            }
        }
        if (count <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) append();

    // Cleared in the reverse order of their set-up, because the block refers to the analysis state
    // and that state to the info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

void SetLastGranule(std::vector<uint8_t>& ogg, int64_t granule) {
    ogg_page page{};
    for (size_t at = 0; at + 27 <= ogg.size();) {  // page after page to the last one
        uint8_t* header = &ogg[at];
        const int segments = header[26];
        long body = 0;
        for (int i = 0; i < segments; ++i) body += header[27 + i];
        // A page is 27 fixed bytes, one length byte for each segment, then the body whose size
        // those lengths add up to. The pointers lead into the vector, so later writes change it in
        // place.
        page = {header, 27 + segments, header + 27 + segments, body};
        at += static_cast<size_t>(page.header_len + page.body_len);
    }
    if (!page.header) throw std::runtime_error("no Ogg page");
    for (int i = 0; i < 8; ++i) page.header[6 + i] = uint8_t(uint64_t(granule) >> (8 * i));
    // The checksum covers the header too, so it is set after the granule's eight little-endian
    // bytes.
    ogg_page_checksum_set(&page);
}

}  // namespace BundleTest
