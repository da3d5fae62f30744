# bash completion for vantrel-cli                          -*- shell-script -*-

_vantrel_cli()
{
    local cur prev words cword
    _init_completion || return

    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            decode | encode | extract) command=$word; break ;;
        esac
    done

    case $prev in
        --charset | --input-charset)
            COMPREPLY=($(compgen -W 'auto gbk utf-8' -- "$cur"))
            return
            ;;
        --to)
            COMPREPLY=($(compgen -W 'thunder flashget qqdl' -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        local options="--help -h --version --quiet -q --strict --charset"
        case $command in
            decode) options+=" --json --keep --raw --url --unescape" ;;
            encode) options+=" --json --to --input-charset --raw" ;;
            extract) options+=" --json --links --unique --raw --url --unescape" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'decode encode extract' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _vantrel_cli vantrel-cli
