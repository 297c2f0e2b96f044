"""Helpers shared by the menu tests (tests/game/test_menus_*.py): names, sounds and taps on the
screens of the main-screen side of the game."""
import harness

TAP = 'Glimmora_TapSound.mp3'
CLICK = 'Glimmora_Click.mp3'
# The main screen's panel has fanned out (its slowest move takes 1.3 s) and unlocked (1.0 s).
SETTLED = 'wait 1.5\n'


def sounds(events, file=TAP):
    return [e for e in events if e['ev'] == 'sound' and e['file'] == file]


def bridge_methods(events):
    return [e['method'] for e in events if e['ev'] == 'bridge']


def title_file(n):
    return 'Glimmora_Language_title_%d.png' % n


def tap(nodes, name):
    """A tap line on the one shown node called NAME in a list of node records."""
    found = harness.find_nodes(nodes, name=name)
    if len(found) != 1:
        raise AssertionError('want one node %r, found %d' % (name, len(found)))
    return harness.tap_node(found[0])


def main_screen_nodes(test, args=()):
    """The node records of a settled main screen (a throwaway run: positions do not depend on
    the store)."""
    return test.run_script(SETTLED + 'dump\n', store=test.store + '.layout', args=args).last_dump()


def between(run, start, end):
    """The events after `echo START` up to `echo END`."""
    out, inside = [], False
    for e in run.events:
        if e['ev'] == 'echo':
            if e['text'] == start:
                inside = True
                continue
            if e['text'] == end and inside:
                return out
        if inside:
            out.append(e)
    raise AssertionError('no echo %r followed by echo %r' % (start, end))


def after_echo(run, text):
    """The events after the last `echo TEXT`."""
    marker = run.last('echo', text=text)
    return run.events[run.events.index(marker) + 1:]
