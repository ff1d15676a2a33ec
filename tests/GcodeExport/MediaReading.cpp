/*
 * Decodes an exported file back into plain values that tests can compare. readMedia uses FFmpeg to
 * collect the stream's properties and, for each decoded frame, its time and centre colour,
 * converting the picture through pictureOf. readGifStructure walks the blocks of a GIF by hand to
 * get the stored delays, loop count and number of images. Problems are recorded with ADD_FAILURE,
 * because the ASSERT macros work only in functions that return void; the two readers then return
 * an empty optional where they cannot go on, which callers must check.
 */
#include "tests/GcodeExport/MediaReading.h"

#include "GcodeExport/FFmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace stratavue::test {

namespace {

// The decoded frame as sRGB pixels, read with the matrix the file declares.
QImage pictureOf(const AVFrame& frame)
{
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    // Source and target sizes are equal, so this converts only the pixel format and does not
    // resample. The 0RGB32 layout has the same byte order as QImage's Format_RGB32.
    ScaleContextHandle scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                             frame.width, frame.height, AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr,
                                             nullptr));
    if (scaler == nullptr) {
        ADD_FAILURE() << "no converter from the decoded format";
        return image;
    }
    if (frame.colorspace == AVCOL_SPC_BT709) {
        const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        // The source uses the BT.709 matrix and its declared range, the target full range.
        // Brightness stays at 0; contrast and saturation are 16.16 fixed-point numbers, so 1 << 16
        // is a factor of 1. Without this call the scaler would assume its default matrix and shift
        // the colours.
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_ITU709), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    // Into a frame of FFmpeg's own layout, then copied: libswscale's vector code writes rows in whole
    // blocks, past a row's last pixel, which FFmpeg's buffers leave room for and a QImage does not.
    // Both frames hold its four plane pointers and strides (and more), the unused ones null.
    FrameHandle target(av_frame_alloc());
    if (target == nullptr) {
        ADD_FAILURE() << "no frame for the converted picture";
        return image;
    }
    target->format = AV_PIX_FMT_0RGB32;
    target->width = frame.width;
    target->height = frame.height;
    if (av_frame_get_buffer(target.get(), 0) < 0) {
        ADD_FAILURE() << "no buffer for the converted picture";
        return image;
    }
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, target->data, target->linesize);
    // The two strides may differ, so the copy goes row by row and takes only the visible pixels:
    // 256 bytes for a width of 64.
    av_image_copy_plane(image.bits(), static_cast<int>(image.bytesPerLine()), target->data[0], target->linesize[0],
                        frame.width * 4, frame.height);
    return image;
}

} // namespace

std::optional<ReadMedia> readMedia(const std::filesystem::path& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return std::nullopt;
    }
    // The handle takes over only after the open has succeeded; on failure FFmpeg has already freed
    // the context and set the pointer to null.
    InputFormatContextHandle input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        ADD_FAILURE() << "no stream information in " << path;
        return std::nullopt;
    }
    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || codec == nullptr) {
        ADD_FAILURE() << "no video stream in " << path;
        return std::nullopt;
    }
    const AVStream& stream = *input->streams[streamIndex];
    CodecContextHandle decoder(avcodec_alloc_context3(codec));
    if (decoder == nullptr || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        ADD_FAILURE() << "cannot open the decoder of " << path;
        return std::nullopt;
    }

    ReadMedia media;
    // These values come from the container's stream parameters and not from the decoder, so the
    // tag is the one stored in the file.
    media.codecName = avcodec_get_name(stream.codecpar->codec_id);
    media.width = stream.codecpar->width;
    media.height = stream.codecpar->height;
    media.codecTag = stream.codecpar->codec_tag;
    media.colourSpace = stream.codecpar->color_space;

    PacketHandle packet(av_packet_alloc());
    FrameHandle frame(av_frame_alloc());
    const auto receiveFrames = [&] {
        // Takes out what the decoder has ready, until it asks for more input or reports its end
        // with a negative code. Emptying it after each packet keeps the next send from being
        // refused because output is waiting.
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            // Timestamps count in units of the stream's time base: with a base of 1/15360, a value
            // of 512 is 1/30 s.
            media.presentationTimes.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                              av_q2d(stream.time_base));
            media.lastFrame = pictureOf(*frame);
            media.centreColours.push_back(media.lastFrame.pixelColor(frame->width / 2, frame->height / 2));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) < 0)
            ADD_FAILURE() << "the decoder refused a packet of " << path;
        av_packet_unref(packet.get());
        receiveFrames();
    }
    // A null packet tells the decoder that the input has ended. It then releases the frames it
    // held back for reordering, which would otherwise be missing from the end of the lists.
    avcodec_send_packet(decoder.get(), nullptr);
    receiveFrames();
    return media;
}

std::optional<GifStructure> readGifStructure(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path;
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // Positions past the end read as 0, so a truncated file can be parsed without bounds checks at
    // each use.
    const auto byteAt = [&](qsizetype at) { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0; };
    const auto colourTableSize = [&](std::uint8_t packed) {
        // Bit 7 says whether a table is present and the low three bits give its size: with a value
        // of 7 there are 256 entries of 3 bytes, 3 << 8 = 768.
        return (packed & 0x80) != 0 ? 3 << ((packed & 7) + 1) : 0;
    };
    // Skips a run of sub-blocks; returns the position after its terminator.
    const auto skipSubBlocks = [&](qsizetype at) {
        // Each sub-block is a length byte followed by that many bytes, and a length of 0 ends the
        // run. From a block of length 4 the position moves on by 5.
        while (at < bytes.size() && byteAt(at) != 0)
            at += byteAt(at) + 1;
        return at + 1;
    };

    if (!bytes.startsWith("GIF89a")) {
        ADD_FAILURE() << path << " is no GIF89a";
        return std::nullopt;
    }
    GifStructure gif;
    // The signature takes 6 bytes and the screen descriptor 7; byte 10 holds the flags of the
    // global colour table that may follow.
    qsizetype at = 13 + colourTableSize(byteAt(10));
    while (at < bytes.size()) {
        const std::uint8_t introducer = byteAt(at);
        if (introducer == 0x3B)
            return gif;
        if (introducer == 0x21) {
            const std::uint8_t label = byteAt(at + 1);
            // A graphic control block has 4 bytes of data. The delay sits in the second and third,
            // low byte first, in hundredths of a second: 05 00 is 5.
            if (label == 0xF9 && byteAt(at + 2) == 4)
                gif.delays.push_back(byteAt(at + 4) | (byteAt(at + 5) << 8));
            if (label == 0xFF && byteAt(at + 2) == 11 && bytes.mid(at + 3, 11) == "NETSCAPE2.0" &&
                byteAt(at + 14) == 3 && byteAt(at + 15) == 1)
                gif.loopCount = byteAt(at + 16) | (byteAt(at + 17) << 8);
            at = skipSubBlocks(at + 2);
        } else if (introducer == 0x2C) {
            ++gif.imageCount;
            // Descriptor, local colour table, LZW code size, then the image data.
            at = skipSubBlocks(at + 10 + colourTableSize(byteAt(at + 9)) + 1);
        } else {
            // Without a known introducer the length of the block is unknown too, so the walk
            // cannot continue.
            ADD_FAILURE() << "unknown block " << int(introducer) << " at " << at << " in " << path;
            return std::nullopt;
        }
    }
    // Only the trailer byte ends the walk successfully. A file cut off inside a block leads here,
    // because the position then runs past the end.
    ADD_FAILURE() << path << " has no trailer";
    return std::nullopt;
}

} // namespace stratavue::test
