"""Shared by the dress-up and completion tests: a play area driven through a pipe."""


def enter_play_area(test, args=(), before=()):
    """A session in a fresh play area (opening sequence over); `before` runs ahead of the first
    frame, as an earlier run would have left the store. Returns (session, W, H)."""
    s = test.session(args=args)
    for line in before:
        s.send(line)
    s.send('wait 1')
    s.tap(s.node('Play_Item'))
    s.send('wait 8')
    s.sync()
    scenes = [e['scene'] for e in s.events if e.get('ev') == 'scene']
    test.assertEqual(scenes[-1:], ['RodiRir'], 'the play area did not come up')
    w, h = [e for e in s.events if e.get('ev') == 'launch'][0]['window']
    return s, w, h
