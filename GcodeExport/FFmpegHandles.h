#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace stratavue {

// Owners of FFmpeg's C handles, each freed with its library's own function.

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FrameHandle = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketHandle = std::unique_ptr<AVPacket, PacketDeleter>;

struct ScaleContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ScaleContextHandle = std::unique_ptr<SwsContext, ScaleContextDeleter>;

struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using FilterGraphHandle = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

struct FilterInOutDeleter {
    void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};
using FilterInOutHandle = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;

struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
using DictionaryHandle = std::unique_ptr<AVDictionary, DictionaryDeleter>;

// An output format context only; its I/O context belongs to whoever opened it.
struct OutputFormatContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using OutputFormatContextHandle = std::unique_ptr<AVFormatContext, OutputFormatContextDeleter>;

// A demuxer's context with the file it opened.
struct InputFormatContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputFormatContextHandle = std::unique_ptr<AVFormatContext, InputFormatContextDeleter>;

// An I/O context made with avio_alloc_context, with the buffer FFmpeg may have replaced.
struct IOContextDeleter {
    void operator()(AVIOContext* context) const
    {
        if (context != nullptr)
            av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
using IOContextHandle = std::unique_ptr<AVIOContext, IOContextDeleter>;

// FFmpeg's description of an error code, or fallback when it has none.
std::string ffmpegErrorText(int error, const std::string& fallback);

} // namespace stratavue
