#!/usr/bin/python3
"""A standard RTSP server for the stream client's interoperability test: H.264 from a test pattern at
/av_stream, over UDP or interleaved TCP as the client asks. Prints its port, then serves until killed.
With --header FILE the SETUP reply carries FILE's bytes as its body (the stream header the dialect
expects)."""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", type=int, default=-1)
    parser.add_argument("--header")
    args = parser.parse_args()
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        "( videotestsrc is-live=true num-buffers=%d ! video/x-raw,width=320,height=240,framerate=25/1 "
        "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 ! rtph264pay name=pay0 pt=96 "
        "config-interval=1 )" % args.frames)
    factory.set_shared(False)
    server.get_mount_points().add_factory("/av_stream", factory)
    header = open(args.header, "rb").read() if args.header else None

    def on_client(_server, client):
        def on_send(_client, _session, message):
            if header is None or message.get_type() != GstRtsp.RTSPMsgType.RESPONSE:
                return
            _res, cseq = message.get_header(GstRtsp.RTSPHeaderField.TRANSPORT, 0)
            if cseq is not None:
                message.set_body(header)
                message.add_header(GstRtsp.RTSPHeaderField.CONTENT_LENGTH, str(len(header)))
        client.connect("send-message", on_send)

    server.connect("client-connected", on_client)
    server.attach(None)
    print(server.get_bound_port(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
