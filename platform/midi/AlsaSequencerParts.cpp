// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaSequencerParts.h"

#include "SystemPortParts.h"

namespace platform {

// Finds and sets the high-resolution timer for a queue, names the ports that MIDI can go to or
// come from, and converts between packed short messages and sequencer events. The functions share
// no state and work from their arguments and ALSA's answers. The timer is probed apart from being
// set, since reading a queue back shows the timer asked for even where the kernel lacks it. What
// does not fit yields an empty name or false; forEachPortOf passes over empty names.
bool haveHighResolutionTimer() {
    snd_timer_query_t* query = nullptr;
    if (snd_timer_query_open(&query, "hw", 0) < 0) return false;
    snd_timer_id_t* id;
    snd_timer_id_alloca(&id);
    // The negative class starts the walk at the first timer; past the last one the query hands
    // back a negative class again, which ends the loop.
    snd_timer_id_set_class(id, SND_TIMER_CLASS_NONE);
    bool found = false;
    while (!found && snd_timer_query_next_device(query, id) >= 0 && snd_timer_id_get_class(id) >= 0)
        found = snd_timer_id_get_class(id) == SND_TIMER_CLASS_GLOBAL &&
                snd_timer_id_get_device(id) == SND_TIMER_GLOBAL_HRTIMER;
    snd_timer_query_close(query);
    return found;
}

bool setHighResolutionTimer(snd_seq_t* seq, int queue, unsigned ticksPerSecond) {
    snd_seq_queue_timer_t* timer;
    snd_seq_queue_timer_alloca(&timer);
    snd_timer_id_t* id;
    snd_timer_id_alloca(&id);
    snd_timer_id_set_class(id, SND_TIMER_CLASS_GLOBAL);
    snd_timer_id_set_sclass(id, SND_TIMER_SCLASS_NONE);
    snd_timer_id_set_card(id, -1);
    snd_timer_id_set_device(id, SND_TIMER_GLOBAL_HRTIMER);
    snd_timer_id_set_subdevice(id, 0);
    // Read first, so that fields not set below keep their values. The read after the set replaces
    // our request with what the queue now reports, which is what the comparison needs.
    bool took = snd_seq_get_queue_timer(seq, queue, timer) >= 0;
    if (took) {
        snd_seq_queue_timer_set_type(timer, SND_SEQ_TIMER_ALSA);
        snd_seq_queue_timer_set_id(timer, id);
        snd_seq_queue_timer_set_resolution(timer, ticksPerSecond);
        took = snd_seq_set_queue_timer(seq, queue, timer) >= 0 &&
               snd_seq_get_queue_timer(seq, queue, timer) >= 0;
    }
    if (took) {
        const snd_timer_id_t* now = snd_seq_queue_timer_get_id(timer);
        // The getters take a non-const pointer, hence the casts. A changed tick rate counts as
        // failure just as another timer does.
        took = snd_timer_id_get_class(const_cast<snd_timer_id_t*>(now)) == SND_TIMER_CLASS_GLOBAL &&
               snd_timer_id_get_device(const_cast<snd_timer_id_t*>(now)) == SND_TIMER_GLOBAL_HRTIMER &&
               snd_seq_queue_timer_get_resolution(timer) == ticksPerSecond;
    }
    return took;
}

std::string playableName(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    constexpr unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    constexpr unsigned playing = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH |
                                 SND_SEQ_PORT_TYPE_APPLICATION;
    // Both capabilities are required, while one matching type bit below is enough.
    if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) return {};
    if ((snd_seq_port_info_get_type(port) & playing) == 0) return {};
    return std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
}


// Fills in the event's type and data only; addresses, queue and time stay the caller's to set. On
// false the event is untouched.
bool toEvent(uint32_t message, snd_seq_event_t& ev) {
    const auto b = shortMessageBytes(message);
    if (shortMessageLength(b[0]) == 0) return false;
    const uint8_t channel = b[0] & 0x0F;
    switch (b[0] & 0xF0) {
    case 0x80:
        snd_seq_ev_set_noteoff(&ev, channel, b[1], b[2]);
        return true;
    case 0x90:
        snd_seq_ev_set_noteon(&ev, channel, b[1], b[2]);
        return true;
    case 0xA0:
        snd_seq_ev_set_keypress(&ev, channel, b[1], b[2]);
        return true;
    case 0xB0:
        snd_seq_ev_set_controller(&ev, channel, b[1], b[2]);
        return true;
    case 0xC0:
        snd_seq_ev_set_pgmchange(&ev, channel, b[1]);
        return true;
    case 0xD0:
        snd_seq_ev_set_chanpress(&ev, channel, b[1]);
        return true;
    case 0xE0:
        // Two 7-bit halves, low one first, moved to ALSA's signed range of -8192 to 8191: bytes 0
        // and 64 give 8192 - 8192 = 0, the centre.
        snd_seq_ev_set_pitchbend(&ev, channel, ((b[2] << 7) | b[1]) - 8192);
        return true;
    default:
        break;
    }
    // System messages have no channel: the low four bits belong to the status, so the whole byte
    // is compared.
    switch (b[0]) {
    case 0xF1:
        ev.type = SND_SEQ_EVENT_QFRAME;
        ev.data.control.value = b[1];
        return true;
    case 0xF2:
        ev.type = SND_SEQ_EVENT_SONGPOS;
        // Bytes 5 and 1 give 1 * 128 + 5 = 133.
        ev.data.control.value = (b[2] << 7) | b[1];
        return true;
    case 0xF3:
        ev.type = SND_SEQ_EVENT_SONGSEL;
        ev.data.control.value = b[1];
        return true;
    case 0xF6:
        ev.type = SND_SEQ_EVENT_TUNE_REQUEST;
        return true;
    case 0xF8:
        ev.type = SND_SEQ_EVENT_CLOCK;
        return true;
    case 0xFA:
        ev.type = SND_SEQ_EVENT_START;
        return true;
    case 0xFB:
        ev.type = SND_SEQ_EVENT_CONTINUE;
        return true;
    case 0xFC:
        ev.type = SND_SEQ_EVENT_STOP;
        return true;
    case 0xFE:
        ev.type = SND_SEQ_EVENT_SENSING;
        return true;
    case 0xFF:
        ev.type = SND_SEQ_EVENT_RESET;
        return true;
    default:
        return false;
    }
}

std::string readableName(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    constexpr unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    // Hardware and software port types count here but not in playableName, which accepts synth
    // ports instead.
    constexpr unsigned giving = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION |
                                SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_SOFTWARE;
    if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) return {};
    if ((snd_seq_port_info_get_type(port) & giving) == 0) return {};
    return std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
}

bool fromTimingEvent(const snd_seq_event_t& ev, uint32_t& message) {
    switch (ev.type) {
    case SND_SEQ_EVENT_CLOCK:
        message = 0xF8;
        return true;
    case SND_SEQ_EVENT_START:
        message = 0xFA;
        return true;
    case SND_SEQ_EVENT_CONTINUE:
        message = 0xFB;
        return true;
    case SND_SEQ_EVENT_STOP:
        message = 0xFC;
        return true;
    case SND_SEQ_EVENT_SONGPOS: {
        // Cut to 14 bits so that nothing spills past the two data bytes. Position 133 splits into
        // 5 and 1 and packs as 0x0105F2, the reverse of toEvent.
        const auto position = uint32_t(ev.data.control.value) & 0x3FFF;
        message = 0xF2 | (position & 0x7F) << 8 | (position >> 7) << 16;
        return true;
    }
    default:
        return false;
    }
}

}   // namespace platform
