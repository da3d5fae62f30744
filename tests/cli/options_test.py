"""vantrel-cli's options as its --help names them, against the bash completion
(run in bash, as a user's Tab runs it) and the manual page: an option or a
value that one of them lacks or has beyond the program fails the test.

    options_test.py VANTREL_CLI COMPLETION MANUAL_PAGE
"""
import re
import subprocess
import sys

program, completion, manual = sys.argv[1:4]
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f'{what}: lacks {sorted(want - got)}, has beyond --help {sorted(got - want)}')


def help_of(*command):
    """The options of `vantrel-cli [command] --help`, each with its values
    (auto|gbk|utf-8) or None, and the subcommands it lists."""
    text = subprocess.run([program, *command, '--help'], check=True, capture_output=True, text=True).stdout
    options, commands, section = {}, [], None
    for line in text.splitlines():
        if re.match(r'^\S.*:$', line):
            section = line[:-1]
        elif section == 'Options' and re.match(r'^  -', line):
            # "  -q,--quiet   Print ...", "  --to thunder|flashget|qqdl  The ...",
            # "  --raw Excludes: --url   Write ..."
            head = re.split(r'\s{2,}', line.strip())[0].split(' Excludes:')[0]
            names, _, values = head.partition(' ')
            for name in names.split(','):
                options[name] = set(values.split('|')) if values else None
        elif section == 'Subcommands' and re.match(r'^  \w', line):
            commands.append(line.split()[0])
    return options, commands


def complete(*words):
    """What the completion offers for the last of `words` (the word being typed)."""
    script = f'''
        _init_completion() {{
            words=("${{COMP_WORDS[@]}}") cword=$COMP_CWORD
            cur=${{words[cword]}} prev=${{words[cword-1]}}
        }}
        _filedir() {{ COMPREPLY=(FILE); }}
        complete() {{ :; }}
        source "$1"
        COMP_WORDS=("${{@:2}}") COMP_CWORD=$(($# - 2))
        _vantrel_cli
        printf '%s\\n' "${{COMPREPLY[@]}}"
    '''
    out = subprocess.run(['bash', '-c', script, 'bash', completion, 'vantrel-cli', *words],
                         check=True, capture_output=True, text=True).stdout
    return set(out.split())


top, commands = help_of()
check('the commands offered first', complete(''), set(commands))
every = dict(top)
for command in commands:
    options, _ = help_of(command)
    every.update(options)
    # The program's options may follow the command (vantrel-cli decode -q).
    offered = top | options
    check(f'the options offered after {command}', complete(command, '-'), set(offered))
    for option, values in offered.items():
        if values:
            check(f'the values offered after {command} {option}', complete(command, option, ''), values)
        elif option not in ('-h', '--help', '--version'):
            check(f'what follows {command} {option}', complete(command, option, ''), {'FILE'})

# The manual page: its synopsis names each command's own options, and its
# headings (*--to* _thunder_|_flashget_|_qqdl_) every option with its values.
with open(manual, encoding='utf-8') as f:
    page = f.read()
synopsis = page.split('# SYNOPSIS')[1].split('# ')[0]
for command in commands:
    line = next((l for l in synopsis.splitlines() if f'*{command}*' in l), '')
    named = set(re.findall(r'\*(-[\w-]+)\*', line))
    own = set(help_of(command)[0]) - {'-h', '--help'}
    check(f'the manual page\'s synopsis of {command}', named, own)
headings = {}
for line in page.split('# COMMANDS')[1].splitlines():
    if line.startswith('*'):
        for name, values in re.findall(r'\*(-[\w-]+)\*(?: (_[^ ]+_))?', line):
            headings[name] = set(re.findall(r'_([^_|]+)_', values)) if values else None
check('the manual page\'s options', set(headings), set(every))
for option, values in every.items():
    if option in headings and headings[option] != values:
        failures.append(f'the manual page gives {option} the values {headings[option]}, --help {values}')

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
